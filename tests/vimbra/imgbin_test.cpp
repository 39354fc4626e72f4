// IMGBIN: one bit per pixel, each row packed into its own 32-bit words.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "vimbra/vimbra.h"

namespace {

// Every word of the image, row by row, read through row(i).
std::vector<uint32_t> allWords(const IMGBIN& image) {
    // Whole words are read, including the bits past the last column, which get does not reach.
    // Stray bits there are therefore noticed.
    std::vector<uint32_t> words;
    for (int i = 0; i < image.rows(); ++i)
        for (int w = 0; w < image.words(); ++w) words.push_back(image.row(i)[w]);
    return words;
}

// A pattern that is irregular across rows and word boundaries.
bool patternAt(int i, int j) { return (i * 7 + j * 3) % 5 < 2; }

void paint(IMGBIN& image) {
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) image.set(i, j, patternAt(i, j));
}

::testing::AssertionResult holdsPattern(const IMGBIN& image) {
    // Looks only at the pixels the image has, so an empty image passes too.
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j)
            if (image.get(i, j) != patternAt(i, j))
                return ::testing::AssertionFailure() << "pixel (" << i << ", " << j << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult allClear(const IMGBIN& image) {
    for (uint32_t word : allWords(image))
        if (word != 0) return ::testing::AssertionFailure() << "word " << std::hex << word;
    return ::testing::AssertionSuccess();
}

TEST(Imgbin, WordsPerRowAndSizes) {
    // The word count is the column count divided by 32 and rounded up: 33 columns need two words
    // and 100 need four.
    const struct {
        int cols, words;
    } cases[] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {100, 4}};
    for (const auto& c : cases) {
        const IMGBIN image(3, c.cols);
        EXPECT_EQ(image.rows(), 3);
        EXPECT_EQ(image.cols(), c.cols);
        EXPECT_EQ(image.words(), c.words) << c.cols << " columns";
        EXPECT_TRUE(allClear(image));
    }
    const IMGBIN empty;
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
    EXPECT_EQ(empty.words(), 0);
    EXPECT_EQ(empty.row(0), nullptr);
}

TEST(Imgbin, PixelsPackMostSignificantBitFirstAcrossAWordBoundary) {
    IMGBIN image(3, 33);
    ASSERT_EQ(image.words(), 2);
    // Each row starts on a new word, so 33 columns put the rows two words apart, although 31 bits
    // of each second word are unused.
    EXPECT_EQ(image.row(1), image.row(0) + 2);
    EXPECT_EQ(image.row(2), image.row(0) + 4);

    // Column 32 is the first pixel of the second word and so its top bit.
    image.set(0, 32, true);
    EXPECT_EQ(image.row(0)[0], 0u);
    EXPECT_EQ(image.row(0)[1], 0x80000000u);

    // Columns 0 and 31 are the two ends of the first word, its highest and its lowest bit.
    image.set(1, 0, true);
    image.set(1, 31, true);
    EXPECT_EQ(image.row(1)[0], 0x80000001u);
    EXPECT_EQ(image.row(1)[1], 0u);

    // Column 1 is the top bit shifted right by one.
    image.set(2, 1, true);
    EXPECT_EQ(image.row(2)[0], 0x40000000u);

    // Clearing touches only its own bit.
    image.set(1, 0, false);
    EXPECT_EQ(image.row(1)[0], 0x00000001u);
    EXPECT_TRUE(image.get(1, 31));
    EXPECT_FALSE(image.get(1, 0));
    EXPECT_TRUE(image.get(0, 32));
    EXPECT_EQ(image.row(0)[1], 0x80000000u);

    // Writing the bits directly is seen by get.
    image.row(2)[1] = 0x80000000u;
    EXPECT_TRUE(image.get(2, 32));
}

// After fill(true) every pixel is set and the bits past the last column of a
// row stay clear.
TEST(Imgbin, FillTrueLeavesTheTailOfEachRowClear) {
    for (int cols : {1, 2, 31, 32, 33, 63, 64, 65, 100}) {
        IMGBIN image(3, cols);
        image.fill(true);
        // Built bit by bit from the columns in the last word. With 33 columns only column 32
        // counts, giving 0x80000000; with 100 columns it is 96 to 99, giving 0xF0000000.
        uint32_t last_word = 0;
        for (int j = 32 * (image.words() - 1); j < cols; ++j) last_word |= 0x80000000u >> (j - 32 * (image.words() - 1));
        for (int i = 0; i < 3; ++i) {
            // The words before the last are full, so each of their bits is a pixel.
            for (int w = 0; w + 1 < image.words(); ++w) EXPECT_EQ(image.row(i)[w], 0xFFFFFFFFu);
            EXPECT_EQ(image.row(i)[image.words() - 1], last_word) << cols << " columns, row " << i;
            for (int j = 0; j < cols; ++j) ASSERT_TRUE(image.get(i, j));
        }
        image.fill(false);
        EXPECT_TRUE(allClear(image)) << cols << " columns";
    }
}

TEST(Imgbin, OutsideTheImageGetIsFalseAndSetIsIgnored) {
    IMGBIN image(2, 33);
    image.fill(true);
    // Taken as whole words, because (0, 33) and (1, 63) lie in bits that are stored but belong to
    // no pixel.
    const std::vector<uint32_t> before = allWords(image);
    const struct {
        int i, j;
    } outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 33}, {1, 63}, {0, 64}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const auto& p : outside) {
        EXPECT_FALSE(image.get(p.i, p.j)) << p.i << ", " << p.j;
        image.set(p.i, p.j, true);
        // With all pixels set, clearing is the write that would show. Without a column check (0,
        // 64) would land on the first pixel of row 1, which starts two words after row 0.
        image.set(p.i, p.j, false);
        EXPECT_EQ(allWords(image), before) << "after setting (" << p.i << ", " << p.j << ")";
    }
    for (int i : {-1, 2, INT_MIN, INT_MAX}) EXPECT_EQ(image.row(i), nullptr);

    IMGBIN empty;
    empty.set(0, 0, true);
    EXPECT_FALSE(empty.get(0, 0));
}

TEST(Imgbin, ResizeKeepsPixelsOnlyAtTheSameSize) {
    IMGBIN image(4, 40);
    paint(image);
    image.resize(4, 40);
    EXPECT_TRUE(holdsPattern(image));

    // 40 and 41 columns both take two words per row, so the storage has the same size. The pixels
    // still have to be cleared, which means the column count decides and not the word count.
    image.resize(4, 41);
    EXPECT_EQ(image.cols(), 41);
    EXPECT_EQ(image.words(), 2);
    EXPECT_TRUE(allClear(image));

    paint(image);
    // Now only the row count changes, which has to clear the image as well.
    image.resize(5, 41);
    EXPECT_EQ(image.rows(), 5);
    EXPECT_TRUE(allClear(image));
}

TEST(Imgbin, CopyIsDeepAndMoveEmptiesTheSource) {
    IMGBIN original(3, 45);
    paint(original);

    IMGBIN copy(original);
    // Smaller than the source in both directions, so the assignment has to bring along the size
    // and the words per row.
    IMGBIN assigned(1, 1);
    assigned = original;
    EXPECT_TRUE(holdsPattern(copy));
    EXPECT_TRUE(holdsPattern(assigned));
    // Flips one pixel, so the copy is sure to differ from the pattern at that place if it shares
    // storage with the original.
    copy.set(0, 0, !patternAt(0, 0));
    assigned.fill(false);
    EXPECT_TRUE(holdsPattern(original));

    IMGBIN moved(std::move(original));
    EXPECT_TRUE(holdsPattern(moved));
    EXPECT_EQ(original.rows(), 0);
    EXPECT_EQ(original.cols(), 0);
    // The word count has to go back to 0 with the columns, or loops over the words of the
    // moved-from image would read through a null row.
    EXPECT_EQ(original.words(), 0);
    EXPECT_EQ(original.row(0), nullptr);

    IMGBIN target(2, 2);
    target = std::move(moved);
    // The target had one word per row; 45 columns need two, so the move has to bring the word
    // count along.
    EXPECT_EQ(target.words(), 2);
    EXPECT_TRUE(holdsPattern(target));
    EXPECT_EQ(moved.rows(), 0);
    EXPECT_EQ(moved.words(), 0);
}

// 0 × INT_MAX is a valid size (no pixels at all), and its word count is
// (INT_MAX + 31) / 32. Checked in a child process, so that a sanitizer abort
// on an overflowing word count is reported as this test's failure alone.
TEST(ImgbinDeathTest, WordCountOfTheWidestRowDoesNotOverflow) {
    // In this style the child process runs the test program afresh instead of only forking, which
    // is more reliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // INT_MAX + 31 does not fit an int, so the sum needs a wider or unsigned type. The result is
    // 2147483678 / 32 = 67108864, which is 1 << 26. The child ends through _Exit with 0 only if
    // the sizes and the word count are right, and that exit code is what the parent checks.
    EXPECT_EXIT(
        {
            const IMGBIN wide(0, INT_MAX);
            std::fprintf(stderr, "%d x %d, words() = %d", wide.rows(), wide.cols(), wide.words());
            const bool right = wide.rows() == 0 && wide.cols() == INT_MAX && wide.words() == (1 << 26);
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
