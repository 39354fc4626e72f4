// Summed-area tables of values and squared values, 32-bit (wrapping) and 64-bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "vimbra/vimbra.h"

namespace {

// Sum of the pixels (or their squares) in rows r0..r1 and columns c0..c1, inclusive.
int64_t directSum(const IMGGRY& image, int r0, int c0, int r1, int c1, bool squared) {
    int64_t sum = 0;
    for (int i = r0; i <= r1; ++i)
        for (int j = c0; j <= c1; ++j) {
            // The pixel is widened to 64 bits before it is squared and added: the squared sum of a
            // 1201 × 1300 image can reach about 1.0e11, far beyond an int.
            const int64_t v = image(i, j);
            sum += squared ? v * v : v;
        }
    return sum;
}

// The four-corner window sum over a 32-bit table, in wrapping uint32 arithmetic.
uint32_t windowSum32(const MATRIZ<int>& table, int r0, int c0, int r1, int c1) {
    // A window on the top or left edge asks for row or column -1, which counts as zero. Elements
    // are cast to uint32_t before the corners are combined, because unsigned subtraction wraps by
    // definition while signed overflow is undefined.
    auto at = [&](int r, int c) { return r < 0 || c < 0 ? 0u : static_cast<uint32_t>(table(r, c)); };
    // The strips above and to the left are taken off, and their shared corner, taken off twice, is
    // added back. The result is right modulo 2^32, so it is the true sum when that is below 2^32.
    // For squared 255s in rows and columns 0..255 just at(r1, c1) is non-zero: the int there is
    // -33488896, which casts back to 4261478400.
    return at(r1, c1) - at(r0 - 1, c1) - at(r1, c0 - 1) + at(r0 - 1, c0 - 1);
}

// The same four corners over a 64-bit table; its elements hold the exact sums here, so plain
// signed arithmetic is enough.
int64_t windowSum64(const MATRIZ<int64_t>& table, int r0, int c0, int r1, int c1) {
    auto at = [&](int r, int c) { return r < 0 || c < 0 ? int64_t{0} : table(r, c); };
    return at(r1, c1) - at(r0 - 1, c1) - at(r1, c0 - 1) + at(r0 - 1, c0 - 1);
}

struct Size {
    int rows, cols;
};

class IntegralSmall : public ::testing::TestWithParam<Size> {};

TEST_P(IntegralSmall, MatchesDirectSumsOfTheImage) {
    const Size size = GetParam();
    // The seed differs from size to size (7 × 8 gives 7008, 8 × 7 gives 8007) and is fixed, so a
    // failure can be repeated.
    const IMGGRY image = testcommon::randomGrey(size.rows, size.cols, 1000u * size.rows + size.cols);
    const MATRIZ<int> sum = integral(image);
    const MATRIZ<int> sum2 = integral2(image);
    const MATRIZ<int64_t> sum64 = integral64(image);
    const MATRIZ<int64_t> sum2_64 = integral2_64(image);
    // The sizes are asserted before any element is read. For the sizes with a zero side this is
    // the whole check, as the loops below have nothing to visit.
    for (const auto* m : {&sum, &sum2}) {
        ASSERT_EQ(m->rows(), size.rows);
        ASSERT_EQ(m->cols(), size.cols);
    }
    for (const auto* m : {&sum64, &sum2_64}) {
        ASSERT_EQ(m->rows(), size.rows);
        ASSERT_EQ(m->cols(), size.cols);
    }
    // Every element is summed again from the top-left pixel, which is slow but independent of the
    // tables. The largest size, 23 × 17, reaches at most 391 · 65025 = 25424775, so the 32-bit
    // tables have not wrapped and compare directly.
    for (int r = 0; r < size.rows; ++r)
        for (int c = 0; c < size.cols; ++c) {
            const int64_t plain = directSum(image, 0, 0, r, c, false);
            const int64_t squared = directSum(image, 0, 0, r, c, true);
            ASSERT_EQ(sum(r, c), plain) << "integral at " << r << ", " << c;
            ASSERT_EQ(sum2(r, c), squared) << "integral2 at " << r << ", " << c;
            ASSERT_EQ(sum64(r, c), plain) << "integral64 at " << r << ", " << c;
            ASSERT_EQ(sum2_64(r, c), squared) << "integral2_64 at " << r << ", " << c;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IntegralSmall,
                         ::testing::Values(Size{0, 0}, Size{0, 5}, Size{5, 0}, Size{1, 1}, Size{1, 40}, Size{40, 1},
                                           Size{7, 8}, Size{8, 7}, Size{13, 13}, Size{16, 22}, Size{23, 17}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, hence "7x8".
                             return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols);
                         });

// 2000 × 2000 pixels of 255: the squared sums pass 2^32 many times over.
// The 64-bit table is exact; the 32-bit one holds the same values modulo 2^32,
// reached without signed overflow (UndefinedBehaviorSanitizer watches that).
class IntegralWhite : public ::testing::Test {
protected:
    // The four million pixels are filled once and shared by the tests of this suite; a test that
    // changed them would upset the ones run after it.
    static void SetUpTestSuite() {
        white_ = new IMGGRY(kSide, kSide);
        white_->fill(255);
    }
    static void TearDownTestSuite() {
        delete white_;
        white_ = nullptr;
    }
    static constexpr int kSide = 2000;
    static IMGGRY* white_;
};
IMGGRY* IntegralWhite::white_ = nullptr;

TEST_F(IntegralWhite, SquaredSumsAreExactIn64BitsAndModulo2To32In32Bits) {
    const MATRIZ<int> sum2 = integral2(*white_);
    const MATRIZ<int64_t> sum2_64 = integral2_64(*white_);
    ASSERT_EQ(sum2.rows(), kSide);
    ASSERT_EQ(sum2.cols(), kSide);
    ASSERT_EQ(sum2_64.rows(), kSide);
    ASSERT_EQ(sum2_64.cols(), kSide);
    int wrong32 = 0, wrong64 = 0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // Starting with 255ull keeps the whole product in 64 bits. At the last element it is
            // 65025 · 4000000 = 260100000000, which int arithmetic could not hold.
            const uint64_t exact = 255ull * 255ull * (r + 1) * (c + 1);
            // The counter goes up on each mismatch but only the first three are printed, so a
            // broken table does not flood the log with millions of lines; the totals are checked
            // after the loops.
            if (sum2_64(r, c) != static_cast<int64_t>(exact) && ++wrong64 <= 3)
                ADD_FAILURE() << "integral2_64 at " << r << ", " << c << ": " << sum2_64(r, c) << " != " << exact;
            // Both sides are reduced to their low 32 bits. At the last element that is
            // 260100000000 - 60 · 2^32 = 2401962240, which is negative when read as an int.
            if (static_cast<uint32_t>(sum2(r, c)) != static_cast<uint32_t>(exact) && ++wrong32 <= 3)
                ADD_FAILURE() << "integral2 at " << r << ", " << c << ": " << static_cast<uint32_t>(sum2(r, c))
                              << " != " << static_cast<uint32_t>(exact);
        }
    EXPECT_EQ(wrong64, 0);
    EXPECT_EQ(wrong32, 0);
}

TEST_F(IntegralWhite, PlainSumsFitAndAreExact) {
    const MATRIZ<int> sum = integral(*white_);
    const MATRIZ<int64_t> sum64 = integral64(*white_);
    // Samples on the edges and inside. The largest plain sum, 255 · 4000000 = 1020000000, still
    // fits an int, so no cast to unsigned is needed here.
    for (int r : {0, 1, 999, kSide - 1})
        for (int c : {0, 1, 1234, kSide - 1}) {
            const int64_t exact = 255ll * (r + 1) * (c + 1);
            EXPECT_EQ(sum(r, c), exact) << r << ", " << c;
            EXPECT_EQ(sum64(r, c), exact) << r << ", " << c;
        }
}

struct Window {
    int r0, c0, r1, c1;
};

// A window of 256 × 256 whites sums to 4 261 478 400: above INT_MAX but below
// 2^32, while the table elements around it have wrapped.
TEST_F(IntegralWhite, WindowSumsFromWrappedElementsAreExact) {
    const MATRIZ<int> sum2 = integral2(*white_);
    // Windows inside the image and against each of its edges, plus a single column and a single
    // pixel. Bounds are inclusive, so equal bounds mean one row or column.
    const Window windows[] = {{1000, 1500, 1255, 1755}, {1744, 1744, 1999, 1999}, {0, 0, 255, 255},
                              {0, 1800, 255, 1999},     {1500, 0, 1755, 255},     {1900, 3, 1999, 657},
                              {37, 1999, 1999, 1999},   {1234, 1234, 1234, 1234}};
    for (const Window& w : windows) {
        const uint64_t exact = 255ull * 255ull * (w.r1 - w.r0 + 1) * (w.c1 - w.c0 + 1);
        // The 32-bit window sum can equal the true one only below 2^32, which allows at most 66051
        // white pixels. A new window must stay within that.
        ASSERT_LT(exact, 1ull << 32);
        EXPECT_EQ(windowSum32(sum2, w.r0, w.c0, w.r1, w.c1), exact)
            << "window " << w.r0 << "," << w.c0 << " .. " << w.r1 << "," << w.c1;
    }
}

TEST(Integral, WindowSumsOverARandomImageAreExact) {
    const int rows = 1201, cols = 1300;
    const IMGGRY image = testcommon::randomGrey(rows, cols, 77u);
    const MATRIZ<int> sum = integral(image);
    const MATRIZ<int> sum2 = integral2(image);
    const MATRIZ<int64_t> sum64 = integral64(image);
    const MATRIZ<int64_t> sum2_64 = integral2_64(image);

    // The whole image's squared sum does not fit in 32 bits, so the table has wrapped.
    ASSERT_GT(directSum(image, 0, 0, rows - 1, cols - 1, true), int64_t{1} << 32);

    const Window windows[] = {{0, 0, 0, 0},         {0, 0, 199, 299},       {600, 700, 899, 999},
                              {1000, 1100, 1200, 1299}, {1200, 0, 1200, 1299}, {0, 1299, 1200, 1299},
                              {511, 3, 767, 258},   {100, 1000, 355, 1255}};
    for (const Window& w : windows) {
        const int64_t plain = directSum(image, w.r0, w.c0, w.r1, w.c1, false);
        const int64_t squared = directSum(image, w.r0, w.c0, w.r1, w.c1, true);
        // The same limit for random pixels. The 300 × 300 window has enough pixels to pass 2^32 if
        // they were bright enough, so the limit is checked on the actual sum.
        ASSERT_LT(squared, int64_t{1} << 32);
        EXPECT_EQ(windowSum32(sum, w.r0, w.c0, w.r1, w.c1), plain) << "window at " << w.r0 << "," << w.c0;
        EXPECT_EQ(windowSum32(sum2, w.r0, w.c0, w.r1, w.c1), squared) << "window at " << w.r0 << "," << w.c0;
        EXPECT_EQ(windowSum64(sum64, w.r0, w.c0, w.r1, w.c1), plain) << "window at " << w.r0 << "," << w.c0;
        EXPECT_EQ(windowSum64(sum2_64, w.r0, w.c0, w.r1, w.c1), squared) << "window at " << w.r0 << "," << w.c0;
    }
    // The 64-bit table's last element is the exact total.
    EXPECT_EQ(sum2_64(rows - 1, cols - 1), directSum(image, 0, 0, rows - 1, cols - 1, true));
    // The 32-bit total has wrapped, so just its low 32 bits can be compared.
    EXPECT_EQ(static_cast<uint32_t>(sum2(rows - 1, cols - 1)),
              static_cast<uint32_t>(directSum(image, 0, 0, rows - 1, cols - 1, true)));
}

// Rows built one at a time into two alternating slots, as a caller keeping
// only a band of rows does, equal the whole tables' rows.
TEST(IntegralRow64, RowsEqualTheWholeTables) {
    const int rows = 37, cols = 41;
    const IMGGRY image = testcommon::randomGrey(rows, cols, 5u);
    const MATRIZ<int64_t> values = integral64(image);
    const MATRIZ<int64_t> squares = integral2_64(image);
    // Two slots of cols elements each: row r goes to slot r % 2 and the row above it is still in
    // the other slot.
    std::vector<int64_t> value_slots(2 * cols), square_slots(2 * cols);
    for (int r = 0; r < rows; ++r) {
        int64_t* value_row = value_slots.data() + (r % 2) * cols;
        int64_t* square_row = square_slots.data() + (r % 2) * cols;
        // For r = 5 the new row goes to slot 1 and this offset is 0, where row 4 lies. Rows have
        // to be built in increasing order for that to hold, and row 0 passes null because nothing
        // lies above it.
        const int above = ((r + 1) % 2) * cols;
        integralRow64(image, r, r > 0 ? value_slots.data() + above : nullptr,
                      r > 0 ? square_slots.data() + above : nullptr, value_row, square_row);
        // The row is compared at once, since its slot is overwritten two rows later.
        for (int c = 0; c < cols; ++c) {
            ASSERT_EQ(value_row[c], values(r, c)) << "values at " << r << ", " << c;
            ASSERT_EQ(square_row[c], squares(r, c)) << "squares at " << r << ", " << c;
        }
    }
}

TEST(IntegralRow64, ARowOutsideTheImageIsReportedAndNothingWritten) {
    const IMGGRY image = testcommon::randomGrey(3, 4, 6u);
    // Sums of pixels cannot be negative, so any element written would differ from -7.
    std::vector<int64_t> values(4, -7), squares(4, -7);
    // The nearest invalid rows on either side of a 3-row image.
    for (const int row : {-1, 3}) {
        // A new recorder for each row, so the one-element list below means that this single call
        // reported exactly once.
        testcommon::RecordErros errors;
        integralRow64(image, row, values.data(), squares.data(), values.data(), squares.data());
        ASSERT_EQ(errors.messages(), std::vector<std::string>{"Erro integralRow64: linha invalida"});
        EXPECT_EQ(values, std::vector<int64_t>(4, -7));
        EXPECT_EQ(squares, std::vector<int64_t>(4, -7));
    }
}

}  // namespace
