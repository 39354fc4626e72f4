// MATRIZ: element access, the row-major block and release.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "vimbra/vimbra.h"

namespace {

TEST(Matriz, ElementsAreZeroAndRowMajor) {
    MATRIZ<int64_t> m(3, 4);
    ASSERT_EQ(m.rows(), 3);
    ASSERT_EQ(m.cols(), 4);
    ASSERT_NE(m.data(), nullptr);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(m(i, j), 0);
            // Rows follow one another without padding: m(2, 3) is data() + 11, the last of the 12
            // elements.
            EXPECT_EQ(&m(i, j), m.data() + i * 4 + j);
        }

    const MATRIZ<int64_t> empty;
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
    EXPECT_EQ(empty.data(), nullptr);
}

TEST(Matriz, AccessOutsideReachesTheSpareElement) {
    MATRIZ<int> m(2, 3);
    for (int k = 0; k < 6; ++k) m.data()[k] = 10 + k;
    // Row and column must be checked separately, not just the flat position: (2, -1) would come to
    // 2 · 3 - 1 = 5 and (0, 3) to 3, both inside the block. The INT_MIN and INT_MAX entries would
    // overflow if they were multiplied first.
    const struct {
        int i, j;
    } outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {1, 3}, {2, -1}, {INT_MIN, INT_MIN}, {INT_MAX, 0}};
    for (const auto& p : outside) {
        m(p.i, p.j) = -7;
        for (int k = 0; k < 6; ++k) ASSERT_EQ(m.data()[k], 10 + k) << "after writing (" << p.i << ", " << p.j << ")";
    }
    MATRIZ<int> empty;
    // A matrix without a block accepts the write too, and does not allocate one for it.
    empty(0, 0) = 1;
    EXPECT_EQ(empty.data(), nullptr);
}

TEST(Matriz, ReleaseFreesAndASecondReleaseDoesNothing) {
    MATRIZ<int> m(5, 6);
    m(4, 5) = 9;
    m.release();
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);
    EXPECT_EQ(m.data(), nullptr);
    m(0, 0) = 3;  // now outside
    m.release();
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);
    EXPECT_EQ(m.data(), nullptr);

    // Release must also cope with a matrix that has had no block at all.
    MATRIZ<int> never_filled;
    never_filled.release();
    EXPECT_EQ(never_filled.rows(), 0);
}

}  // namespace

// Blocks from 4 MiB up come from the aligned allocation and must go back to
// it (the sanitizer build reports a mismatched release); either side of the
// bound keeps its values through copies and resizes.
TEST(Matriz, BlocksEitherSideOfTheLargePageBoundKeepTheirValues) {
    const int cols = 1024;
    // A row is 4096 bytes, so a bound of 4 MiB gives 1024 rows, and the loop tries 1023, 1024 and
    // 1025.
    const int bound_rows = static_cast<int>(vimbra::kLargeBlockBytes / (cols * sizeof(float)));
    for (int rows : {bound_rows - 1, bound_rows, bound_rows + 1}) {
        SCOPED_TRACE(rows);
        IMGFLT image(rows, cols);
        for (int i = 0; i < rows; ++i) image(i, cols - 1) = static_cast<float>(i);
        if (rows >= bound_rows) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.data()) % vimbra::kLargePageBytes, 0u);
        }
        IMGFLT copy = image;
        EXPECT_EQ(copy(rows - 1, cols - 1), static_cast<float>(rows - 1));
        // Shrinking to one element makes the assignment below change the size again, so the copy
        // passes from a block near the bound to a tiny one and back.
        copy.resize(1, 1);
        copy = image;
        EXPECT_EQ(copy(rows / 2, cols - 1), static_cast<float>(rows / 2));
    }
}
