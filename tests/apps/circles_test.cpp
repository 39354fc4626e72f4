// ocelo circles on drawn discs: centres and radii found within 2 pixels,
// strongest first, for several steps, and the overlay that marks them.
#include <algorithm>
#include <cstdlib>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Runs the built command on synthetic discs and checks the circles it prints. The tests draw a
// scene in memory, write it to a scratch directory, start the command on that file, then parse its
// output into rows of row, column, radius and votes. The exit status is asserted before rows are
// indexed, since a failed run may print none. Between them the tests cover accuracy, suppression
// of near duplicates, the drawn overlay, and agreement with a direct call of zkCirculos on the
// same file.
TEST(Circles, FindsEachDiscWithinTwoPixels) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("discs.pgm"));
    for (const char* step : {"1", "2"}) {
        SCOPED_TRACE(std::string("step ") + step);
        const Outcome run = ocelo(
            {"circles", dir.file("discs.pgm"), "--rmin", "10", "--rmax", "25", "--step", step, "--top", "2"}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        // The later rows[0] and rows[1] rely on this count, so a mismatch ends the test here.
        ASSERT_EQ(rows.size(), 2u) << run.out;
        for (const Disc& d : kDiscs) {
            // Either row may match a disc, because the vote order of the two is not assumed. The
            // disc at 40,45 with radius 14 accepts rows 38 to 42, columns 43 to 47 and radii 12 to
            // 16.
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
    // One disc but five places: the spare four give repeated detections room to appear if
    // suppression stops working.
    const Outcome run = ocelo({"circles", dir.file("one.pgm"), "--rmin", "12", "--rmax", "28", "--top", "5"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    const auto rows = run.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(std::abs(toInt(rows[0][0]) - 45), 2);
    EXPECT_LE(std::abs(toInt(rows[0][2]) - 20), 2);
    // Nothing else lies within max(2, rmin / 2) = 6 pixels of it in centre and radius.
    for (size_t k = 1; k < rows.size(); ++k) {
        // A difference above 6 in one coordinate is enough. With the same centre and a first
        // radius of 20, a radius of 13 counts as apart and 14 does not.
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
    // The loops below index a fixed 120 x 160, so a wrong size has to stop the test first.
    ASSERT_EQ(overlay.rows(), 120);
    ASSERT_EQ(overlay.cols(), 160);
    const auto fields = run.rows().at(1);  // after the header
    int marked = 0, kept = 0;
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 160; ++j) {
            const COR p = overlay(i, j);
            // A grey pixel has three equal channels, so unequal ones can only come from the
            // drawing.
            if (p.r != p.g || p.g != p.b) {
                ++marked;
            } else {
                // A grey pixel that differs from the scene adds to neither counter, which leaves
                // the final sum short of 19200.
                kept += p.r == scene(i, j);
            }
        }
    EXPECT_GT(marked, 60) << "the circle and its centre are drawn in colour";
    EXPECT_EQ(marked + kept, 120 * 160) << "every other pixel is the image's";
}

}  // namespace

namespace {

// The command's circles are the library's (zkCirculos with the command's
// radius limit, half the image's larger side), line for line.
TEST(Circles, TheCommandPrintsTheLibrarysCircles) {
    ScratchDir dir;
    IMGGRY coin = flatGrey(100, 100, 30);
    drawDisc(coin, 50, 50, 30, 150);
    // The smaller disc shares the centre and is brighter still, so both rims go from bright inside
    // to darker outside. That gives the runs with and without --nested two concentric circles to
    // treat.
    drawDisc(coin, 50, 50, 13, 250);
    imp(zkConvGauss(coin, 1.0), dir.file("coin.pgm"));
    IMGGRY mixed = brightDiscs();
    // Value 0 lies below the ground of 40, so this scene holds a dark disc beside the two bright
    // ones.
    drawDisc(mixed, 90, 40, 12, 0);
    imp(zkConvGauss(mixed, 1.0), dir.file("mixed.pgm"));
    struct Case {
        const char* file;
        std::vector<std::string> options;
        BUSCA_CIRCULOS search;
    };
    const auto search = [](int rmin, int rmax, int top, POLARIDADE polarity, bool nested, float min_votes, int step) {
        BUSCA_CIRCULOS b;
        b.rmin = rmin;
        b.rmax = rmax;
        b.top = top;
        b.polarity = polarity;
        b.nested = nested;
        b.min_votes = min_votes;
        b.step = step;
        return b;
    };
    // The third case asks for --rmax 300 but expects 80, half of the 160 columns, so it also pins
    // the command's limit.
    const Case cases[] = {
        {"coin.pgm", {"--rmin", "8", "--rmax", "35", "--top", "10"}, search(8, 35, 10, POLARIDADE::bright, false, 0, 1)},
        {"coin.pgm", {"--rmin", "8", "--rmax", "35", "--top", "10", "--nested"},
         search(8, 35, 10, POLARIDADE::bright, true, 0, 1)},
        {"mixed.pgm", {"--rmin", "8", "--rmax", "300", "--top", "6", "--both"},
         search(8, 80, 6, POLARIDADE::both, false, 0, 1)},
        {"mixed.pgm",
         {"--rmin", "9", "--rmax", "26", "--top", "20", "--dark", "--step", "2", "--canny", "10,30", "--min-votes", "20"},
         [&] {
             // The helper takes no Canny thresholds, so this case sets them on its result; the
             // other cases keep the defaults of BUSCA_CIRCULOS.
             BUSCA_CIRCULOS b = search(9, 26, 20, POLARIDADE::dark, false, 20, 2);
             b.canny_low = 10;
             b.canny_high = 30;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"circles", dir.file(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.file + (" " + c.options.back()));
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        IMGGRY image;
        // Reading the file back gives the library the same stored pixels as the command.
        zkLe(image, dir.file(c.file));
        const std::vector<CIRCULO> expected = zkCirculos(image, c.search);
        const auto rows = run.rows();
        ASSERT_EQ(rows.size(), expected.size()) << run.out;
        // Two empty lists would agree and prove nothing.
        ASSERT_FALSE(expected.empty());
        for (size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(rows[k].size(), c.search.polarity == POLARIDADE::both ? 5u : 4u) << run.out;
            EXPECT_EQ(toInt(rows[k][0]), expected[k].row) << k;
            EXPECT_EQ(toInt(rows[k][1]), expected[k].col) << k;
            EXPECT_EQ(toInt(rows[k][2]), expected[k].radius) << k;
            // The printed number is narrowed to float so that both sides are compared in one type.
            EXPECT_EQ(static_cast<float>(toDouble(rows[k][3])), expected[k].votes) << k;
            if (rows[k].size() == 5) {
                EXPECT_EQ(rows[k][4], expected[k].dark ? "dark" : "bright") << k;
            }
        }
    }
}

}  // namespace
