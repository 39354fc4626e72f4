// ocelo circles on drawn discs: centres and radii found within 2 pixels,
// strongest first, for several steps, and the overlay that marks them.
#include <algorithm>
#include <cstdlib>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

TEST(Circles, FindsEachDiscWithinTwoPixels) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("discs.pgm"));
    for (const char* step : {"1", "2"}) {
        SCOPED_TRACE(std::string("step ") + step);
        const Outcome run = ocelo(
            {"circles", dir.file("discs.pgm"), "--rmin", "10", "--rmax", "25", "--step", step, "--top", "2"}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        ASSERT_EQ(rows.size(), 2u) << run.out;
        for (const Disc& d : kDiscs) {
            const bool found = std::any_of(rows.begin(), rows.end(), [&d](const std::vector<std::string>& f) {
                return f.size() == 4 && std::abs(toInt(f[0]) - d.row) <= 2 && std::abs(toInt(f[1]) - d.col) <= 2 &&
                       std::abs(toInt(f[2]) - d.radius) <= 2;
            });
            EXPECT_TRUE(found) << "disc at " << d.row << "," << d.col << " radius " << d.radius << "\n" << run.out;
        }
        EXPECT_GE(toDouble(rows[0][3]), toDouble(rows[1][3])) << "strongest first";
        // Votes are multiples of the transform's weight 2.
        EXPECT_EQ(std::fmod(toDouble(rows[0][3]), 2.0), 0.0);
    }
}

TEST(Circles, DuplicatesOfACircleAreSuppressed) {
    ScratchDir dir;
    IMGGRY image = flatGrey(90, 90, 40);
    drawDisc(image, 45, 45, 20, 210);
    imp(zkConvGauss(image, 1.0), dir.file("one.pgm"));
    const Outcome run = ocelo({"circles", dir.file("one.pgm"), "--rmin", "12", "--rmax", "28", "--top", "5"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    const auto rows = run.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(std::abs(toInt(rows[0][0]) - 45), 2);
    EXPECT_LE(std::abs(toInt(rows[0][2]) - 20), 2);
    // Nothing else lies within max(2, rmin / 2) = 6 pixels of it in centre and radius.
    for (size_t k = 1; k < rows.size(); ++k) {
        const bool apart = std::abs(toInt(rows[k][0]) - toInt(rows[0][0])) > 6 ||
                           std::abs(toInt(rows[k][1]) - toInt(rows[0][1])) > 6 ||
                           std::abs(toInt(rows[k][2]) - toInt(rows[0][2])) > 6;
        EXPECT_TRUE(apart) << run.out;
        EXPECT_LT(toDouble(rows[k][3]), toDouble(rows[0][3]) / 2) << "a weak echo of the disc";
    }
}

TEST(Circles, TheOverlayMarksTheCirclesOverTheImage) {
    ScratchDir dir;
    const IMGGRY scene = brightDiscs();
    imp(scene, dir.file("discs.pgm"));
    const Outcome run = ocelo({"circles", dir.file("discs.pgm"), "--rmin", "10", "--rmax", "25", "--top", "1",
                               "--canny", "40,120", "--out", dir.file("overlay.ppm"), "--pretty"},
                              dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "row  col  radius  votes");
    IMGCOR overlay;
    le(overlay, dir.file("overlay.ppm"));
    ASSERT_EQ(overlay.rows(), 120);
    ASSERT_EQ(overlay.cols(), 160);
    const auto fields = run.rows().at(1);  // after the header
    int marked = 0, kept = 0;
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 160; ++j) {
            const COR p = overlay(i, j);
            if (p.r != p.g || p.g != p.b) {
                ++marked;
            } else {
                kept += p.r == scene(i, j);
            }
        }
    EXPECT_GT(marked, 60) << "the circle and its centre are drawn in colour";
    EXPECT_EQ(marked + kept, 120 * 160) << "every other pixel is the image's";
}

}  // namespace
