// zkHouCir, one vote at a time: where a single edge pixel votes for each
// direction, spread, step and radius, how the centre is rounded, votes that
// leave the plane, and the planes of each radius range.
#include <gtest/gtest.h>

#include <vector>

#include "features/features_support.h"

namespace {

using namespace featurestest;

constexpr int kSize = 80;
constexpr float kW = 2.0f;  // weight of one vote

// kSize x kSize ramps whose unit gradient is the same at every pixel.
IMGGRY rightwards() { return greyFrom(kSize, kSize, [](int, int j) { return 2 * j; }); }
IMGGRY leftwards() { return greyFrom(kSize, kSize, [](int, int j) { return 2 * (kSize - 1 - j); }); }
IMGGRY downwards() { return greyFrom(kSize, kSize, [](int i, int) { return 2 * i; }); }
IMGGRY upwards() { return greyFrom(kSize, kSize, [](int i, int) { return 2 * (kSize - 1 - i); }); }
IMGGRY flat() { return greyFrom(kSize, kSize, [](int, int) { return 90; }); }

struct Cell {
    int plane, row, col;
    float value;
};

IMGBIN maskOf(const std::vector<std::pair<int, int>>& pixels, int rows = kSize, int cols = kSize) {
    IMGBIN mask(rows, cols);
    for (const auto& p : pixels) mask.set(p.first, p.second, true);
    return mask;
}

// The accumulator has `planes` planes of rows x cols; the listed cells hold
// their values and every other cell 0.
void expectCells(const I3DFLT& acc, int planes, int rows, int cols, const std::vector<Cell>& cells) {
    ASSERT_EQ(acc.planes(), planes);
    ASSERT_EQ(acc.rows(), rows);
    ASSERT_EQ(acc.cols(), cols);
    std::vector<IMGFLT> expected(static_cast<size_t>(planes), IMGFLT(rows, cols));
    for (const Cell& c : cells) expected[c.plane](c.row, c.col) = c.value;
    for (int k = 0; k < planes; ++k)
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                ASSERT_EQ(acc(k)(i, j), expected[k](i, j)) << "cell (" << k << ", " << i << ", " << j << ")";
}

// The 3 x 3 cells around (row, col) of plane 0 with weight w.
std::vector<Cell> square(int row, int col) {
    std::vector<Cell> cells;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) cells.push_back({0, row + a, col + b, kW});
    return cells;
}

struct VoteCase {
    const char* name;
    IMGGRY (*image)();
    std::vector<std::pair<int, int>> pixels;
    int rmin, rmax, step, spread;
    int planes, rows, cols;
    std::vector<Cell> cells;
};

TEST(HoughVotes, SingleEdgePixels) {
    const VoteCase cases[] = {
        {"brighter to the right", rightwards, {{40, 40}}, 10, 10, 1, 0, 1, 80, 80, {{0, 40, 50, kW}}},
        {"brighter to the left", leftwards, {{40, 40}}, 10, 10, 1, 0, 1, 80, 80, {{0, 40, 30, kW}}},
        {"brighter downwards: imaginary axis up", downwards, {{40, 40}}, 10, 10, 1, 0, 1, 80, 80,
         {{0, 50, 40, kW}}},
        {"brighter upwards", upwards, {{40, 40}}, 10, 10, 1, 0, 1, 80, 80, {{0, 30, 40, kW}}},
        {"spread 1 covers nine cells", rightwards, {{40, 40}}, 10, 10, 1, 1, 1, 80, 80, square(40, 50)},
        {"negative spread covers nothing", rightwards, {{40, 40}}, 10, 10, 1, -1, 1, 80, 80, {}},
        {"step 2 halves the grid and the centre", rightwards, {{40, 40}}, 10, 11, 2, 0, 1, 40, 40,
         {{0, 20, 25, kW}}},
        {"step 3: radii 10, 13, 16 and 19", rightwards, {{30, 30}}, 10, 20, 3, 0, 4, 26, 26,
         {{0, 10, 13, kW}, {1, 10, 14, kW}, {2, 10, 15, kW}, {3, 10, 16, kW}}},
        {"one plane per radius", rightwards, {{40, 40}}, 5, 7, 1, 0, 3, 80, 80,
         {{0, 40, 45, kW}, {1, 40, 46, kW}, {2, 40, 47, kW}}},
        {"a quotient of 2.5 rounds up to 3", rightwards, {{5, 20}}, 10, 11, 2, 0, 1, 40, 40, {{0, 3, 15, kW}}},
        {"a quotient of -2.5 rounds to -3: spread 2 stays off the plane", upwards, {{5, 20}}, 10, 11, 2, 2, 1,
         40, 40, {}},
        {"a quotient of -0.5 rounds to -1, off the plane", leftwards, {{30, 9}}, 10, 11, 2, 0, 1, 40, 40, {}},
        {"the square around -1 reaches column 0 only", leftwards, {{30, 9}}, 10, 11, 2, 1, 1, 40, 40,
         {{0, 14, 0, kW}, {0, 15, 0, kW}, {0, 16, 0, kW}}},
        {"a radius beyond the border adds nothing to its plane", rightwards, {{40, 75}}, 2, 5, 1, 0, 4, 80, 80,
         {{0, 40, 77, kW}, {1, 40, 78, kW}, {2, 40, 79, kW}}},
        {"a square at the border is clipped", rightwards, {{0, 69}}, 10, 10, 1, 1, 1, 80, 80,
         {{0, 0, 78, kW}, {0, 0, 79, kW}, {0, 1, 78, kW}, {0, 1, 79, kW}}},
        {"overlapping votes add up", rightwards, {{40, 40}, {40, 41}}, 10, 10, 1, 1, 1, 80, 80,
         {{0, 39, 49, kW}, {0, 40, 49, kW}, {0, 41, 49, kW},
          {0, 39, 50, 2 * kW}, {0, 40, 50, 2 * kW}, {0, 41, 50, 2 * kW},
          {0, 39, 51, 2 * kW}, {0, 40, 51, 2 * kW}, {0, 41, 51, 2 * kW},
          {0, 39, 52, kW}, {0, 40, 52, kW}, {0, 41, 52, kW}}},
        {"a flat neighbourhood votes at the pixel itself", flat, {{40, 40}}, 10, 10, 1, 0, 1, 80, 80,
         {{0, 40, 40, kW}}},
        {"an empty mask counts nothing", rightwards, {}, 10, 14, 2, 1, 3, 40, 40, {}},
        {"rmin = rmax with step 2 gives one plane", rightwards, {{40, 40}}, 10, 10, 2, 0, 1, 40, 40,
         {{0, 20, 25, kW}}},
    };
    for (const VoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        I3DFLT acc;
        zkHouCir(c.image(), maskOf(c.pixels), acc, 3, c.rmin, c.rmax, c.step, c.spread);
        expectCells(acc, c.planes, c.rows, c.cols, c.cells);
    }
}

TEST(HoughVotes, TheLargestRadiusKeepsItsPlane) {
    // Once the planes were (rmax - rmin + 1) / step: rmax was lost whenever
    // rmax - rmin is a multiple of the step, and rmin = rmax with step 2 had
    // no plane. The edge pixel (40, 40) brightens to the right; the last
    // plane, of radius rmin + step (P - 1), gets its vote at
    // (round(40 / step), round((40 + r) / step)).
    struct Range {
        int rmin, rmax, step;
        int planes, last_radius, row, col;
    };
    const Range ranges[] = {
        {15, 35, 2, 11, 35, 20, 38},  // 75 / 2 = 37.5 rounds up
        {10, 10, 2, 1, 10, 20, 25},
        {10, 20, 3, 4, 19, 13, 20},   // 59 / 3 = 19.7; 20 itself is no radius
        {10, 21, 3, 4, 19, 13, 20},   // 22 lies beyond rmax
        {10, 12, 2, 2, 12, 20, 26},
        {5, 5, 1, 1, 5, 40, 45},
        {1, 7, 3, 3, 7, 13, 16},      // radii 1, 4 and 7: 47 / 3 = 15.7
    };
    for (const Range& c : ranges) {
        SCOPED_TRACE(::testing::Message() << c.rmin << " ... " << c.rmax << " step " << c.step);
        I3DFLT acc;
        zkHouCir(rightwards(), maskOf({{40, 40}}), acc, 3, c.rmin, c.rmax, c.step, 0);
        ASSERT_EQ(acc.planes(), c.planes);
        const int side = kSize / c.step;
        ASSERT_EQ(acc.rows(), side);
        const IMGFLT& last = acc(c.planes - 1);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                ASSERT_EQ(last(i, j), i == c.row && j == c.col ? kW : 0.0f) << "cell (" << i << ", " << j << ")";
        EXPECT_EQ(c.rmin + c.step * (c.planes - 1), c.last_radius);
    }
}

TEST(HoughVotes, OnlyTheMaskPixelsOverTheImageAreRead) {
    // A mask larger than the image: its pixels beyond the image's rows and
    // columns vote for nothing.
    I3DFLT acc;
    zkHouCir(rightwards(), maskOf({{40, 40}, {85, 10}, {10, 85}}, 90, 90), acc, 3, 10, 10, 1, 0);
    expectCells(acc, 1, 80, 80, {{0, 40, 50, kW}});
}

TEST(HoughVotes, TheAccumulatorIsClearedFirst) {
    I3DFLT acc(1, 80, 80);
    acc.fill(7.0f);
    zkHouCir(rightwards(), maskOf({{40, 40}}), acc, 3, 10, 10, 1, 0);
    expectCells(acc, 1, 80, 80, {{0, 40, 50, kW}});
}

TEST(HoughVotes, TheApertureReachesTheGradient) {
    // Aperture 5 sees the same direction on a ramp; aperture 4 is refused by
    // OpenCV before any plane is touched.
    I3DFLT acc;
    zkHouCir(downwards(), maskOf({{40, 40}}), acc, 5, 10, 10, 1, 0);
    expectCells(acc, 1, 80, 80, {{0, 50, 40, kW}});
    EXPECT_THROW(zkHouCir(downwards(), maskOf({{40, 40}}), acc, 4, 10, 14, 2, 0), cv::Exception);
    expectCells(acc, 1, 80, 80, {{0, 50, 40, kW}});
}

TEST(HoughVotes, ApertureSevenSeesUnclippedDirections) {
    // A step of 0 | 255 along a diagonal: with 16-bit derivatives both
    // clipped at 32767 and the direction came out as 45 degrees whatever
    // the step's slope. Here the image brightens along (2, 1) (columns,
    // rows), and the vote must follow that direction, not the diagonal.
    const IMGGRY image = greyFrom(kSize, kSize, [](int i, int j) { return 2 * j + i > 120 ? 255 : 0; });
    const int i = 40, j = 40;  // on the step: 2 x 40 + 40 = 120
    I3DFLT acc;
    zkHouCir(image, maskOf({{i, j}}), acc, 7, 20, 20, 1, 0);
    // Unit gradient (2, -1) / sqrt(5) (the imaginary axis points up): the
    // centre lies 20 pixels along it, at row 40 + 20 / sqrt(5) = 48.9 and
    // column 40 + 40 / sqrt(5) = 57.9. The pixels across the step's
    // staircase can tilt the direction a little, so allow one cell.
    float at_expected = 0.0f;
    for (int a = 48; a <= 50; ++a)
        for (int b = 57; b <= 59; ++b) at_expected += acc(0)(a, b);
    EXPECT_EQ(at_expected, kW);
    // 45 degrees would put it at (54, 54).
    EXPECT_EQ(acc(0)(54, 54), 0.0f);
}

}  // namespace
