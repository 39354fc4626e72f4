// ocelo conv, spomf, canny and gauss: results read back from the files they
// write, against direct sums, known peaks and the library's own calls.
#include <algorithm>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Whole numbers from -4 to 6, which pass through a text file exactly. Seeds must not be negative:
// the remainder could then be negative too and the values fall below -4.
IMGFLT smallValues(int rows, int cols, int seed) {
    IMGFLT values(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) values(i, j) = static_cast<float>((i * 7 + j * 3 + seed) % 11 - 4);
    return values;
}

// The full convolution sum, element by element.
double fullSum(const IMGFLT& a, const IMGFLT& b, int i, int j) {
    double sum = 0;
    for (int m = 0; m < a.rows(); ++m)
        for (int n = 0; n < a.cols(); ++n) {
            // The element of b that meets a(m, n) in the sum for (i, j); outside b it counts as
            // zero. The sum is the same with a and b exchanged, so either may be the kernel.
            const int p = i - m, q = j - n;
            if (p >= 0 && q >= 0 && p < b.rows() && q < b.cols()) sum += double(a(m, n)) * b(p, q);
        }
    return sum;
}

struct ModeCase {
    const char* mode;
    int rows, cols;              // the result's, for a 9 x 11 image and a 3 x 4 kernel
    // Adding the origin to a place in the result gives its place in the full sum, which is how the
    // test finds the value to expect.
    int origin_row, origin_col;  // its window in the full result
};

// For the full result 9 + 3 - 1 = 11 and 11 + 4 - 1 = 14. Mode s keeps the image's size and starts
// at half the kernel's, 3 / 2 = 1 and 4 / 2 = 2 in whole numbers. Mode v keeps the places where
// the kernel lies wholly inside the image: 9 - 3 + 1 = 7 by 11 - 4 + 1 = 8, starting at (2, 3).
const ModeCase kModes[] = {
    {"f", 11, 14, 0, 0},
    {"s", 9, 11, 1, 2},
    {"v", 7, 8, 2, 3},
};

TEST(Conv, ModesGiveTheirWindowOfThePlainSum) {
    ScratchDir dir;
    const IMGFLT a = smallValues(9, 11, 0), b = smallValues(3, 4, 5);
    imp(a, dir.file("a.txt"));
    imp(b, dir.file("b.txt"));
    // Each mode is run with each method against the same sums, so the methods must agree within
    // the tolerance.
    for (const ModeCase& m : kModes) for (const char* method : {"fft", "direct", "auto"}) {
        SCOPED_TRACE(std::string("mode ") + m.mode + ", method " + method);
        const Outcome run = ocelo({"conv", dir.file("a.txt"), dir.file("b.txt"), "--mode", m.mode, "--method", method,
                                   "--out", dir.file("c.txt")},
                                  dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        IMGFLT c;
        le(c, dir.file("c.txt"));
        ASSERT_EQ(c.rows(), m.rows);
        ASSERT_EQ(c.cols(), m.cols);
        // The extremes are gathered from the expected sums, not from the file, so the printed
        // summary is checked independently of it. The starting values lie far outside any possible
        // sum.
        double low = 1e30, high = -1e30;
        for (int i = 0; i < m.rows; ++i)
            for (int j = 0; j < m.cols; ++j) {
                const double expected = fullSum(a, b, i + m.origin_row, j + m.origin_col);
                ASSERT_NEAR(c(i, j), expected, 1e-3) << i << "," << j;
                low = std::min(low, expected);
                high = std::max(high, expected);
            }
        const auto rows = run.rows();
        ASSERT_EQ(rows.size(), 1u) << run.out;
        ASSERT_EQ(rows[0].size(), 6u);
        EXPECT_EQ(toInt(rows[0][0]), m.rows);
        EXPECT_EQ(toInt(rows[0][1]), m.cols);
        EXPECT_NEAR(toDouble(rows[0][2]), low, 1e-3);
        EXPECT_NEAR(toDouble(rows[0][3]), high, 1e-3);
        // The place is checked by the value found there. The sums are whole numbers, so several
        // places can share the maximum, and rounding may decide which of them is printed.
        EXPECT_NEAR(c(toInt(rows[0][4]), toInt(rows[0][5])), high, 1e-3) << "the maximum's place";
    }
}

TEST(Conv, AnUnknownMethodIsAUsageError) {
    ScratchDir dir;
    imp(smallValues(9, 11, 0), dir.file("a.txt"));
    imp(smallValues(3, 4, 5), dir.file("b.txt"));
    // Method names are case-sensitive, and an empty one is refused rather than taken as auto.
    for (const char* bad : {"FFT", "overlap", ""}) {
        const Outcome run = ocelo({"conv", dir.file("a.txt"), dir.file("b.txt"), "--method", bad}, dir);
        EXPECT_EQ(run.status, 2) << bad << "\n" << describe(run);
        EXPECT_NE(run.err.find("--method must be auto, direct or fft"), std::string::npos) << run.err;
    }
}

TEST(Conv, PicturesGetTheValuesStretchedToTheGreyRange) {
    ScratchDir dir;
    imp(smallValues(9, 11, 0), dir.file("a.txt"));
    imp(smallValues(3, 4, 5), dir.file("b.txt"));
    // No mode is given and the result has the image's 9 x 11, so s is the default.
    const Outcome run = ocelo({"conv", dir.file("a.txt"), dir.file("b.txt"), "--out", dir.file("c.png")}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    const auto fields = run.rows().at(0);
    // The same convolution written as text gives the unstretched values to compare the picture
    // with.
    ASSERT_EQ(ocelo({"conv", dir.file("a.txt"), dir.file("b.txt"), "--out", dir.file("c.txt")}, dir).status, 0);
    IMGFLT c;
    le(c, dir.file("c.txt"));
    IMGGRY picture;
    zkLe(picture, dir.file("c.png"));
    ASSERT_EQ(picture.rows(), 9);
    ASSERT_EQ(picture.cols(), 11);
    EXPECT_EQ(picture(toInt(fields[4]), toInt(fields[5])), 255);
    // The limits of the stretch are the minimum and maximum the first run printed, so the picture
    // and its summary must belong together: the minimum maps to 0 and the maximum to 255.
    const double low = toDouble(fields[2]), high = toDouble(fields[3]);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) EXPECT_NEAR(picture(i, j), 255 * (c(i, j) - low) / (high - low), 0.51);
}

// B, A turned by 180 degrees: every phase cancels except a pure shift, so
// the full result is a single peak of 1 at (Ar - 1, Ac - 1).
TEST(Spomf, AnImageAgainstItsTurnPeaksAtTheShift) {
    ScratchDir dir;
    const IMGGRY a = roughGrey(8, 10, 9);
    imp(a, dir.file("a.pgm"));
    imp(~a, dir.file("b.pgm"));
    struct Case {
        const char* mode;
        int rows, cols, peak_row, peak_col;
    };
    // The peak stays at (7, 9) of the full result, and each mode moves it by its window's origin.
    // Mode s starts at (8 / 2, 10 / 2) = (4, 5), which puts it at (3, 4). Mode v starts at (7, 9)
    // and has only that one element.
    const Case cases[] = {{"f", 15, 19, 7, 9}, {"s", 8, 10, 3, 4}, {"v", 1, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode);
        const Outcome run =
            ocelo({"spomf", dir.file("a.pgm"), dir.file("b.pgm"), "--mode", c.mode, "--out", dir.file("r.img")}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto fields = run.rows().at(0);
        EXPECT_EQ(toInt(fields[0]), c.rows);
        EXPECT_EQ(toInt(fields[1]), c.cols);
        // Field 3 is the greatest value printed. The file is checked separately below, at the
        // expected place.
        EXPECT_NEAR(toDouble(fields[3]), 1.0, 1e-3);
        EXPECT_EQ(toInt(fields[4]), c.peak_row);
        EXPECT_EQ(toInt(fields[5]), c.peak_col);
        IMGFLT r;
        le(r, dir.file("r.img"));
        ASSERT_EQ(r.rows(), c.rows);
        EXPECT_NEAR(r(c.peak_row, c.peak_col), 1.0, 1e-3);
    }
}

// Two checks for each setting: the file must equal the library's result pixel by pixel, and the
// edges must lie where the picture has its step, which does not depend on the library being right.
TEST(Canny, EdgesAreTheLibrarysAndLieOnTheRectanglesBorder) {
    ScratchDir dir;
    IMGGRY image = flatGrey(60, 80, 50);
    for (int i = 20; i < 40; ++i)
        for (int j = 25; j < 55; ++j) image(i, j) = 200;
    imp(image, dir.file("rect.pgm"));
    struct Case {
        const char *low, *high, *aperture;
    };
    // A wider aperture gives larger gradients for the same step of 150 grey levels, so aperture 5
    // goes with higher thresholds.
    for (const Case& c : {Case{"50", "150", "3"}, Case{"400", "1200", "5"}, Case{"20", "60", "3"}}) {
        SCOPED_TRACE(std::string(c.low) + "," + c.high + " aperture " + c.aperture);
        const Outcome run = ocelo({"canny", dir.file("rect.pgm"), "--low", c.low, "--high", c.high, "--aperture",
                               c.aperture, "--out", dir.file("edges.pbm")},
                              dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        IMGBIN edges;
        le(edges, dir.file("edges.pbm"));
        const IMGBIN expected = zkCanny(image, std::stod(c.low), std::stod(c.high), std::stoi(c.aperture));
        ASSERT_EQ(edges.rows(), 60);
        ASSERT_EQ(edges.cols(), 80);
        int count = 0;
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 80; ++j) {
                ASSERT_EQ(edges.get(i, j), expected.get(i, j)) << i << "," << j;
                if (!edges.get(i, j)) continue;
                ++count;
                // The rectangle covers rows 20 to 39 and columns 25 to 54. The band reaches two
                // pixels outward, to rows 18 and 41, and excludes everything from row 22 to 37 and
                // column 27 to 52. An edge at (21, 30) is accepted, one at (22, 30) is not.
                const bool near_border = (i >= 18 && i <= 41 && j >= 23 && j <= 56) &&
                                         !(i >= 22 && i <= 37 && j >= 27 && j <= 52);
                EXPECT_TRUE(near_border) << i << "," << j;
            }
        // The rectangle's outline is about 100 pixels long, so this rules out an empty or badly
        // broken contour, for which the check of the band alone would pass.
        EXPECT_GT(count, 60);
        EXPECT_EQ(run.rows().at(0), (std::vector<std::string>{"60", "80", std::to_string(count)}));
    }
}

// Takes one channel out as a grey picture: 0 is red, 1 green, and any other number blue.
IMGGRY channel(const IMGCOR& colour, int which) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) {
        const COR& p = colour.data()[k];
        grey.data()[k] = which == 0 ? p.r : which == 1 ? p.g : p.b;
    }
    return grey;
}

TEST(Gauss, SmoothsEachKindAsTheLibraryDoes) {
    ScratchDir dir;
    const IMGGRY grey = roughGrey(30, 40, 4);
    imp(grey, dir.file("grey.pgm"));
    IMGCOR colour(30, 40);
    const IMGGRY g2 = roughGrey(30, 40, 5), g3 = roughGrey(30, 40, 6);
    // The three channels come from different seeds, so channels exchanged on the way would not
    // match.
    for (int k = 0; k < colour.total(); ++k) colour.data()[k] = COR{grey.data()[k], g2.data()[k], g3.data()[k]};
    imp(colour, dir.file("colour.ppm"));
    const IMGFLT values = smallValues(30, 40, 2);
    imp(values, dir.file("values.img"));

    ASSERT_EQ(ocelo({"gauss", dir.file("grey.pgm"), "--sigma", "1.5", "--out", dir.file("g.pgm")}, dir).status, 0);
    IMGGRY g;
    le(g, dir.file("g.pgm"));
    const IMGGRY expected_grey = zkConvGauss(grey, 1.5);
    ASSERT_EQ(g.rows(), 30);
    // Compared for equality, without a tolerance: the command must give exactly what the library
    // call gives on the picture in memory.
    EXPECT_TRUE(std::equal(g.data(), g.data() + g.total(), expected_grey.data()));

    ASSERT_EQ(ocelo({"gauss", dir.file("colour.ppm"), "--sigma", "2", "--out", dir.file("c.ppm")}, dir).status, 0);
    IMGCOR c;
    le(c, dir.file("c.ppm"));
    ASSERT_EQ(c.rows(), 30);
    for (int which = 0; which < 3; ++which) {
        // Colour must be smoothed channel by channel, each with the result it would have as a grey
        // picture of its own.
        const IMGGRY got = channel(c, which), expected = zkConvGauss(channel(colour, which), 2.0);
        EXPECT_TRUE(std::equal(got.data(), got.data() + got.total(), expected.data())) << "channel " << which;
    }

    // The .img file stores floats, so negative and fractional results survive and can also be
    // compared exactly. Rounding to grey levels anywhere on the way would show.
    ASSERT_EQ(ocelo({"gauss", dir.file("values.img"), "--sigma", "1", "--out", dir.file("v.img")}, dir).status, 0);
    IMGFLT v;
    le(v, dir.file("v.img"));
    const IMGFLT expected_values = zkConvGauss(values, 1.0);
    ASSERT_EQ(v.rows(), 30);
    EXPECT_TRUE(std::equal(v.data(), v.data() + v.total(), expected_values.data())) << "float data kept";
}

}  // namespace
