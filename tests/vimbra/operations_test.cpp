// Whole-image operations: pasting with clipping, unit directions, turning by 180 degrees.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>

#include "vimbra/vimbra.h"

namespace {

// --- copia ------------------------------------------------------------------

template <class Image>
struct Pixel;
template <>
struct Pixel<IMGGRY> {
    // Values stay in 0..250 and neighbouring pixels differ, so a paste shifted by one pixel shows.
    static uint8_t at(int k) { return static_cast<uint8_t>(k % 251); }
};
template <>
struct Pixel<IMGCOR> {
    // Each channel follows its own rule, so swapped channels show as well: k = 100 gives 100, 700
    // % 253 = 194 and 33.
    static COR at(int k) {
        return COR{static_cast<uint8_t>(k % 251), static_cast<uint8_t>((k * 7) % 253), static_cast<uint8_t>(k / 3)};
    }
};

template <class Image>
Image pattern(int rows, int cols, int offset) {
    Image image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = Pixel<Image>::at(offset + i * cols + j);
    return image;
}

struct Placement {
    int src_rows, src_cols, row, col;
};

// Destination 6 × 9; the source is placed at (row, col).
const Placement kPlacements[] = {
    {3, 4, 1, 2},                  // inside
    {3, 4, 0, 0},                  // at the top-left corner
    {3, 4, 3, 5},                  // touching the bottom-right corner
    {3, 4, -1, -2},                // overhang top and left
    {3, 4, 4, 7},                  // overhang bottom and right
    {3, 4, -2, 6},                 // overhang top and right
    {3, 4, 5, -3},                 // overhang bottom and left
    {10, 13, -2, -3},              // covers the destination, overhang on every side
    {1, 20, 2, -5},                // one long row across
    {20, 1, -5, 8},                // one tall column across, at the last column
    {3, 4, 6, 0},                  // entirely below
    {3, 4, 0, 9},                  // entirely right
    {3, 4, -3, 0},                 // entirely above
    {3, 4, 0, -4},                 // entirely left
    {3, 4, 100, 100},              // far away
    {3, 4, INT_MIN, INT_MIN},      // extreme offsets
    {3, 4, INT_MAX, INT_MAX},
    {3, 4, INT_MIN, 2},
    {3, 4, 2, INT_MAX},
    {0, 0, 2, 2},                  // empty source
    {0, 4, 2, 2},
};

template <class Image>
void checkPlacements() {
    const int dest_rows = 6, dest_cols = 9;
    for (const Placement& p : kPlacements) {
        // The offsets keep the two grey patterns apart: the destination holds 1..54 and the
        // largest source 100..229, so a pasted pixel cannot be mistaken for one left alone.
        const Image original = pattern<Image>(dest_rows, dest_cols, 1);
        const Image source = pattern<Image>(p.src_rows, p.src_cols, 100);
        Image destination(original);
        copia(destination, p.row, p.col, source);
        ASSERT_EQ(destination.rows(), dest_rows);
        ASSERT_EQ(destination.cols(), dest_cols);
        for (int i = 0; i < dest_rows; ++i)
            for (int j = 0; j < dest_cols; ++j) {
                // The difference is taken in 64 bits because the extreme placements would overflow
                // an int: i = 5 with row INT_MIN gives 2147483653, which is simply not covered.
                // With row -2, destination row 0 takes source row 2.
                const long long si = static_cast<long long>(i) - p.row;
                const long long sj = static_cast<long long>(j) - p.col;
                const bool covered = si >= 0 && si < p.src_rows && sj >= 0 && sj < p.src_cols;
                // The narrowing casts are evaluated only for covered pixels, where both indices
                // are known to lie within the source.
                const auto expected =
                    covered ? source(static_cast<int>(si), static_cast<int>(sj)) : original(i, j);
                ASSERT_TRUE(destination(i, j) == expected)
                    << "source " << p.src_rows << "x" << p.src_cols << " at " << p.row << ", " << p.col
                    << ": pixel (" << i << ", " << j << ")";
            }
    }
}

TEST(Copia, GreyPastesTheOverlapAndLeavesTheRest) { checkPlacements<IMGGRY>(); }
TEST(Copia, ColourPastesTheOverlapAndLeavesTheRest) { checkPlacements<IMGCOR>(); }

TEST(Copia, IntoAnEmptyDestinationDoesNothing) {
    IMGGRY destination;
    copia(destination, 0, 0, pattern<IMGGRY>(3, 3, 0));
    copia(destination, -1, -1, pattern<IMGGRY>(3, 3, 0));
    EXPECT_EQ(destination.rows(), 0);
    EXPECT_EQ(destination.cols(), 0);
}

// --- versor -----------------------------------------------------------------

// Checks versor against the direction computed in double precision.
template <size_t N>
void checkUnitDirections(const std::complex<float> (&values)[N]) {
    const int n = static_cast<int>(N);
    IMGCPX image(1, n);
    for (int j = 0; j < n; ++j) image(0, j) = values[j];
    const IMGCPX unit = versor(image);
    ASSERT_EQ(unit.rows(), 1);
    ASSERT_EQ(unit.cols(), n);
    for (int j = 0; j < n; ++j) {
        const double re = values[j].real(), im = values[j].imag();
        // Double has the range for moduli that float cannot hold, such as 4.24e38 for (3e38,
        // 3e38). Values must not contain a zero element: 0 / 0 would give NaN as the expected
        // direction, so zeros have their own test.
        const double modulus = std::hypot(re, im);
        EXPECT_NEAR(unit(0, j).real(), re / modulus, 2e-6) << "element " << values[j];
        EXPECT_NEAR(unit(0, j).imag(), im / modulus, 2e-6) << "element " << values[j];
    }
}

TEST(Versor, DividesEachElementByItsModulus) {
    // Besides ordinary values, these include elements whose squares leave the range of float
    // although the modulus does not: 1e20 squared is 1e40, beyond the largest float, and 1e-45
    // squared underflows to zero.
    const std::complex<float> values[] = {
        {3.0f, 4.0f},   {-3.0f, 4.0f},   {3.0f, -4.0f},   {-5.0f, -12.0f}, {0.0f, -2.0f},   {7.5f, 0.0f},
        {-1e-3f, 0.0f}, {1e-20f, 3e-20f}, {1e20f, -1e20f}, {0.6f, 0.8f},    {1.0f, 1e-7f},   {-2e38f, 2e38f},
        {3e38f, 0.0f},  {-3e38f, 1e38f}, {1e-40f, 1e-40f}, {1e-45f, 0.0f},
    };
    checkUnitDirections(values);
}

// Finite elements whose modulus lies beyond the largest float still have a
// direction of modulus 1.
TEST(Versor, ElementsWithAModulusBeyondFloatRangeGiveTheirDirection) {
    const float big = std::numeric_limits<float>::max();
    // Each component is finite, but the moduli run from about 3.54e38 to 4.81e38, above the
    // largest float of about 3.40e38. Dividing by a modulus held in float would divide by infinity
    // and give zero.
    const std::complex<float> values[] = {{3e38f, 3e38f}, {-big, big}, {big, -1e38f}, {-2.5e38f, -2.5e38f}};
    checkUnitDirections(values);
}

TEST(Versor, ZeroStaysExactlyZero) {
    // The elements not set below are expected to start at zero.
    IMGCPX image(2, 3);
    image(0, 1) = {3.0f, 4.0f};
    // Negative zeros are tried as well. The comparisons below accept a zero of either sign but not
    // NaN, which is what dividing by a zero modulus would give.
    image(1, 0) = {-0.0f, 0.0f};
    image(1, 2) = {-0.0f, -0.0f};
    const IMGCPX unit = versor(image);
    ASSERT_EQ(unit.rows(), 2);
    ASSERT_EQ(unit.cols(), 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            // The one non-zero element is checked after the loops; it shows that zeros beside it
            // do not disturb it.
            if (i == 0 && j == 1) continue;
            EXPECT_EQ(unit(i, j).real(), 0.0f) << i << ", " << j;
            EXPECT_EQ(unit(i, j).imag(), 0.0f) << i << ", " << j;
        }
    EXPECT_NEAR(unit(0, 1).real(), 0.6f, 1e-7);
    EXPECT_NEAR(unit(0, 1).imag(), 0.8f, 1e-7);

    EXPECT_EQ(versor(IMGCPX()).rows(), 0);
}

// --- operator~ --------------------------------------------------------------

TEST(Turn, PixelIJComesFromTheOppositeCorner) {
    // Odd and even sides, single rows and columns, one pixel and an empty image. With both sides
    // odd the middle pixel stays put: in 3 × 5, (1, 2) comes from (3 - 1 - 1, 5 - 1 - 2), again
    // (1, 2).
    const struct {
        int rows, cols;
    } sizes[] = {{3, 5}, {5, 3}, {4, 6}, {1, 7}, {7, 1}, {1, 1}, {0, 0}};
    std::mt19937 generator(5);
    // The distribution draws int and the result is cast, because the standard does not allow
    // uint8_t as its result type.
    std::uniform_int_distribution<int> value(0, 255);
    for (const auto& size : sizes) {
        IMGGRY image(size.rows, size.cols);
        for (int i = 0; i < size.rows; ++i)
            for (int j = 0; j < size.cols; ++j) image(i, j) = static_cast<uint8_t>(value(generator));
        // In a 3 × 5 image turned(0, 0) is image(2, 4). The size stays the same, since both axes
        // are reversed and not exchanged.
        const IMGGRY turned = ~image;
        ASSERT_EQ(turned.rows(), size.rows);
        ASSERT_EQ(turned.cols(), size.cols);
        for (int i = 0; i < size.rows; ++i)
            for (int j = 0; j < size.cols; ++j)
                ASSERT_EQ(turned(i, j), image(size.rows - 1 - i, size.cols - 1 - j))
                    << size.rows << "x" << size.cols << " at " << i << ", " << j;
        // Turning twice gives the image back.
        const IMGGRY back = ~turned;
        for (int i = 0; i < size.rows; ++i)
            for (int j = 0; j < size.cols; ++j) ASSERT_EQ(back(i, j), image(i, j));
    }
}

}  // namespace
