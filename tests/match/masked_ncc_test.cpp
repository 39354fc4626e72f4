// zkNCCMascara, grey and float: against OpenCV's masked matchTemplate
// (TM_CCOEFF_NORMED) where the template lies inside the image, against a
// direct masked sum at every pixel for data of any offset and range; a
// perfect masked match scoring 1 whatever lies under the masked-out pixels
// (scikit-image's camera, as users met it); windows of one value under the
// mask; masks without pixels and templates constant under them; reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "match/match_support.h"
#include "match/python_references.h"

namespace {

using namespace matchtest;

// The promise is 1e-5 wherever the counted pixels' standard deviation is at
// least 1e-4 of the image's range; the tests hold the scores far closer.
constexpr double kTolerance = 1e-6;
// A fraction, not an absolute deviation: the float test multiplies it by rangeOf(image) to get the
// least_std it passes on, so a range of 2e4 gives 2.
constexpr double kLeastStd = 1e-4;

// Whole matches none of the three conditions in maskOf, so every pixel keeps its initial true
// there.
enum class MaskKind { Holes, Disc, OneRow, Whole };

// Builds a repeatable mask: the same kind, size and seed give the same pixels. Holes keeps a pixel
// when its draw modulo 100 is 35 or more, about 65 in 100, and does not by itself guarantee that a
// counted pixel or a hole exists.
IMGGRY maskOf(MaskKind kind, int rows, int cols, unsigned seed) {
    IMGGRY mask(rows, cols);
    std::mt19937 rng(seed);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) {
            // Offsets from the centre as fractions of each side, so the disc becomes an ellipse
            // when the sides differ. For 8x6, pixel (0, 0) gives 0.4375^2 + 0.4167^2 = 0.365,
            // above 0.25 and left out; pixel (0, 2) gives 0.1914 + 0.0069 = 0.198 and counts.
            const double du = (u - (rows - 1) / 2.0) / rows, dv = (v - (cols - 1) / 2.0) / cols;
            bool counts = true;
            if (kind == MaskKind::Holes) counts = rng() % 100 >= 35;
            if (kind == MaskKind::Disc) counts = du * du + dv * dv <= 0.25;
            // The middle row, by integer division: row 4 of 9, row 1 of 3.
            if (kind == MaskKind::OneRow) counts = u == rows / 2;
            // Any value but 0 counts.
            mask(u, v) = counts ? static_cast<uint8_t>(1 + rng() % 255) : 0;
        }
    return mask;
}

const char* nameOf(MaskKind kind) {
    switch (kind) {
        case MaskKind::Holes: return "holes";
        case MaskKind::Disc: return "disc";
        case MaskKind::OneRow: return "one row";
        default: return "whole";
    }
}

// Junk under the pixels that the mask leaves out.
template <class Image>
Image withJunk(Image templ, const IMGGRY& mask, unsigned seed) {
    // The template comes in by value, so the caller's copy keeps its pixels. Mask and template
    // share one linear index, hence they must have the same size. The values drawn are 0 to 255,
    // cast to the template's own pixel type.
    std::mt19937 rng(seed);
    for (int k = 0; k < templ.total(); ++k)
        if (mask.data()[k] == 0) templ.data()[k] = static_cast<typename std::remove_reference<decltype(*templ.data())>::type>(rng() % 256);
    return templ;
}

// The sizes of one test case. The float test against the direct sum reads image_rows and
// image_cols as the row and column where the cut starts instead.
struct Shape {
    int image_rows, image_cols, templ_rows, templ_cols;
    MaskKind mask;
};

std::string describe(const Shape& s) {
    return std::to_string(s.image_rows) + "x" + std::to_string(s.image_cols) + " image, " +
           std::to_string(s.templ_rows) + "x" + std::to_string(s.templ_cols) + " template, " + nameOf(s.mask);
}

// No template here is larger than its image in either direction, because matchTemplate needs at
// least one full window inside the image.
const Shape kShapes[] = {{40, 50, 7, 5, MaskKind::Holes},   {40, 50, 8, 6, MaskKind::Disc},
                         {33, 29, 9, 9, MaskKind::OneRow},  {31, 37, 11, 16, MaskKind::Holes},
                         {24, 30, 6, 6, MaskKind::Whole},   {30, 1, 6, 1, MaskKind::Holes}};

// OpenCV indexes its result by the window's top left corner and covers full windows only: a 40x50
// image with a 7x5 template gives 34x46 scores. zkNCCMascara writes a score at the anchor for
// every image pixel, so its scores are shifted by the anchor into a matrix of the reference's size
// before the two are compared.
template <class Image>
::testing::AssertionResult agreesWithOpenCV(const Image& image, const Image& templ, const IMGGRY& mask) {
    cv::Mat reference;
    cv::matchTemplate(toCv(image), toCv(templ), reference, cv::TM_CCOEFF_NORMED, toCv(mask));
    const IMGFLT scores = zkNCCMascara(image, templ, mask);
    const int ar = anchorRow(templ), ac = anchorCol(templ);
    IMGFLT inside(reference.rows, reference.cols);
    for (int i = 0; i < reference.rows; ++i)
        for (int j = 0; j < reference.cols; ++j) inside(i, j) = scores(i + ar, j + ac);
    return scoresMatch(
        inside, reference.rows, reference.cols, [&](int i, int j) { return reference.at<float>(i, j); }, 1e-4);
}

TEST(MaskedNccScores, AgreeWithOpenCVsMaskedMatchingInsideTheImage) {
    // One generator runs through all the shapes, so adding or reordering shapes changes the data
    // of those that follow. The mask has its own fixed seed and does not depend on that order.
    std::mt19937 rng(41);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(describe(s));
        const IMGGRY mask = maskOf(s.mask, s.templ_rows, s.templ_cols, 42);
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        EXPECT_TRUE(agreesWithOpenCV(image, templ, mask)) << "grey";
        const IMGFLT values = randomFloat(s.image_rows, s.image_cols, rng, 0.0f, 1.0f);
        const IMGFLT real_templ = randomFloat(s.templ_rows, s.templ_cols, rng, 0.0f, 1.0f);
        EXPECT_TRUE(agreesWithOpenCV(values, real_templ, mask)) << "float";
    }
}

// Compares every image pixel, not just full windows, with a score summed directly over the counted
// pixels; least_std is the spread handed to agreeWhereSpread along with the tolerance.
template <class Image>
::testing::AssertionResult agreesWithDirect(const Image& image, const Image& templ, const IMGGRY& mask,
                                            double least_std) {
    return agreeWhereSpread(
        zkNCCMascara(image, templ, mask), image.rows(), image.cols(),
        [&](int i, int j) { return directMaskedScore(image, templ, mask, i, j); }, least_std, kTolerance);
}

// Every pixel, windows reaching past every edge included (the last shapes'
// templates are larger than the image).
TEST(MaskedNccScores, GreyScoresAgreeWithTheDirectMaskedSumAtEveryPixel) {
    std::mt19937 rng(43);
    // The 9x11 template exceeds the 6x5 image in both directions and the 3x3 one exceeds the
    // single row of the 1x9 image, so no window of theirs fits inside.
    const Shape shapes[] = {{12, 15, 7, 5, MaskKind::Holes}, {12, 15, 8, 6, MaskKind::Disc},
                            {6, 5, 9, 11, MaskKind::Holes},  {1, 9, 3, 3, MaskKind::OneRow},
                            {9, 1, 4, 1, MaskKind::Whole}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(describe(s));
        const IMGGRY mask = maskOf(s.mask, s.templ_rows, s.templ_cols, 44);
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        EXPECT_TRUE(agreesWithDirect(image, withJunk(randomGrey(s.templ_rows, s.templ_cols, rng), mask, 45), mask, 0.0));
    }
}

// The image is a function so that each block is built when its turn comes in the loop; the fixed
// seeds make it the same block on each run.
struct DataSet {
    const char* name;
    std::function<IMGFLT()> image;
};

TEST(MaskedNccScores, FloatScoresAgreeWithTheDirectMaskedSumForAnyOffsetAndRange) {
    // The sets strain float precision in different ways. Near 5e6 neighbouring floats are 0.5
    // apart; near 1000 they are about 6e-5 apart, which leaves some 330 steps in a range of 0.02;
    // the square of -3e37 overflows a float but fits a double; and -1e4 + [0, 2e4) has values on
    // both sides of 0.
    const DataSet sets[] = {
        {"5e6 + [0, 2e4)", [] { return lowContrastBlock(40, 52, 5e6, 2e4, 51); }},
        {"[0, 1)", [] { return lowContrastBlock(40, 52, 0.0, 1.0, 52); }},
        {"1000 + [0, 0.02)", [] { return lowContrastBlock(40, 52, 1000.0, 0.02, 53); }},
        {"-3e37 + [0, 1e34)", [] { return lowContrastBlock(40, 52, -3e37, 1e34, 54); }},
        {"-1e4 + [0, 2e4)", [] { return lowContrastBlock(40, 52, -1e4, 2e4, 55); }},
        {"0 or 1", [] { return zeroOne(40, 52, 0.4, 56); }},
    };
    const Shape cuts[] = {{9, 13, 7, 5, MaskKind::Holes}, {20, 3, 8, 6, MaskKind::Disc},
                          {2, 20, 9, 9, MaskKind::OneRow}, {0, 0, 45, 60, MaskKind::Holes}};
    for (const DataSet& data : sets) {
        const IMGFLT image = data.image();
        for (const Shape& cut : cuts) {
            // (For these, the shape's first two fields are where the template is cut.)
            SCOPED_TRACE(std::string(data.name) + ", " + std::to_string(cut.templ_rows) + "x" +
                         std::to_string(cut.templ_cols) + " template, " + nameOf(cut.mask));
            const IMGGRY mask = maskOf(cut.mask, cut.templ_rows, cut.templ_cols, 57);
            IMGFLT templ(cut.templ_rows, cut.templ_cols);
            // The modulo wraps the cut round the image's edges, which the 45x60 template needs in
            // a 40x52 image: its row 44 reads image row 4 and its column 59 reads image column 7.
            // The other three cuts stay inside without wrapping.
            for (int u = 0; u < cut.templ_rows; ++u)
                for (int v = 0; v < cut.templ_cols; ++v)
                    templ(u, v) = image((cut.image_rows + u) % image.rows(), (cut.image_cols + v) % image.cols());
            EXPECT_TRUE(agreesWithDirect(image, withJunk(templ, mask, 58), mask, kLeastStd * rangeOf(image)));
        }
    }
}

// The case users met: a template with its corners masked, cut from
// scikit-image's camera at (120, 240), found where it was cut with a score
// of 1, though the window statistics under the corners differ.
TEST(MaskedNccScores, APerfectMaskedMatchScoresOneWhateverLiesUnderTheMaskedOutPixels) {
    PythonReferences python;
    const IMGGRY camera = python.camera();
    // Stops here on any other height, since the search below has 512 written into its bounds.
    ASSERT_EQ(camera.rows(), 512);
    const IMGGRY mask = maskOf(MaskKind::Disc, 31, 31, 0);
    const IMGGRY templ = withJunk(cutOut(camera, 120, 240, 31, 31), mask, 61);
    // Scores are stored at the anchor, not at the top left corner of the cut, so the expected
    // place is the cut's origin plus the anchor.
    const int i = 120 + anchorRow(templ), j = 240 + anchorCol(templ);
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "float" : "grey");
        const IMGFLT scores = real ? zkNCCMascara(asFloat(camera), asFloat(templ), mask) : zkNCCMascara(camera, templ, mask);
        EXPECT_NEAR(scores(i, j), 1.0, 1e-6);
        // The best score inside the image lies there.
        int best_i = 0, best_j = 0;
        // The margin of 15 is half the 31-pixel side: with the anchor in the middle, r from 15 to
        // 496 keeps the window's rows within 0 to 511. The search starts from the score at (0, 0),
        // outside these bounds, and the strict comparison keeps the first of equal scores.
        for (int r = 15; r < 512 - 15; ++r)
            for (int c = 15; c < 512 - 15; ++c)
                if (scores(r, c) > scores(best_i, best_j)) {
                    best_i = r;
                    best_j = c;
                }
        EXPECT_EQ(best_i, i);
        EXPECT_EQ(best_j, j);
    }
    // Large offsets and a tiny range change nothing.
    IMGFLT shifted = asFloat(camera);
    IMGFLT shifted_templ = asFloat(templ);
    // Image and template get the same linear map, which leaves a normalised correlation unchanged.
    // The factor 0.5 equals the float spacing near 5e6, so every grey level from 0 to 255 lands on
    // an exact float, up to 5e6 + 127.5, and no rounding disturbs the match.
    for (IMGFLT* image : {&shifted, &shifted_templ})
        for (int k = 0; k < image->total(); ++k) image->data()[k] = 5e6f + 0.5f * image->data()[k];
    EXPECT_NEAR(zkNCCMascara(shifted, shifted_templ, mask)(i, j), 1.0, 1e-6);
}

// A window whose counted pixels are of one value scores 0, whatever the
// others hold: inside the image, and past its corner where the counted
// pixels inside are 0 like those outside.
TEST(MaskedNccFlatWindows, ScoreExactlyZeroWhateverTheMaskedOutPixelsHold) {
    const IMGGRY mask = maskOf(MaskKind::Holes, 5, 6, 71);
    for (const double offset : {0.0, 5e6}) {
        SCOPED_TRACE(offset);
        IMGFLT image = lowContrastBlock(30, 34, offset, 255.0, 72);
        // The 5x6 windows at these anchors cover rows 10-14, 18-22 and 5-9 and columns 12-17,
        // 23-28 and 26-31. They overlap neither each other nor the 8x8 corner zeroed below, so no
        // step spoils another's flat window; keep that when moving one.
        const std::pair<int, int> anchors[] = {{12, 14}, {20, 25}, {7, 28}};
        for (auto [i, j] : anchors)
            for (int u = 0; u < 5; ++u)
                for (int v = 0; v < 6; ++v)
                    if (mask(u, v) != 0) image(i - 2 + u, j - 2 + v) = static_cast<float>(offset + 100);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) image(i, j) = 0.0f;
        IMGGRY grey(image.rows(), image.cols());
        for (int k = 0; k < grey.total(); ++k) grey.data()[k] = static_cast<uint8_t>(image.data()[k] - offset);
        const IMGFLT templ = lowContrastBlock(5, 6, offset, 255.0, 73);
        const IMGFLT scores = zkNCCMascara(image, templ, mask);
        // This cut covers rows 10-14 and columns 2-7, clear of the zero corner and of the
        // flattened windows. A template constant under the mask would score NaN instead of the 0
        // expected here.
        const IMGFLT grey_scores = zkNCCMascara(grey, cutOut(grey, 10, 2, 5, 6), mask);
        for (auto [i, j] : anchors) {
            // Exact equality on purpose: a small rounding residue in the variance, or a NaN from
            // dividing by 0, fails the test.
            EXPECT_EQ(scores(i, j), 0.0f) << "pixel (" << i << ", " << j << ")";
            if (offset == 0.0) {
                EXPECT_EQ(grey_scores(i, j), 0.0f) << "grey, pixel (" << i << ", " << j << ")";
            }
        }
        // 5 x 6 windows with the anchor (2, 2) lie in the 8 x 8 corner of
        // zeros and the 0 outside up to row 5 and column 4.
        for (int i = 0; i <= 5; ++i)
            for (int j = 0; j <= 4; ++j) {
                // The last pixel, (5, 4), has its window on rows 3-7 and columns 2-7, just inside
                // the corner; one row or column further would take in values that are not 0.
                EXPECT_EQ(scores(i, j), 0.0f) << "zero corner, pixel (" << i << ", " << j << ")";
                if (offset == 0.0) {
                    EXPECT_EQ(grey_scores(i, j), 0.0f) << "grey zero corner, pixel (" << i << ", " << j << ")";
                }
            }
    }
}

TEST(MaskedNccFlatWindows, MasksWithoutPixelsAndTemplatesConstantUnderTheMaskScoreNaNEverywhere) {
    const IMGFLT image = lowContrastBlock(20, 22, 5e6, 2e4, 74);
    // Relies on a new IMGGRY holding zeros: that is what makes this mask count no pixel.
    const IMGGRY none(5, 6);
    const IMGGRY holes = maskOf(MaskKind::Holes, 5, 6, 75);
    IMGFLT constant_under(5, 6);
    constant_under.fill(5.001e6f);
    constant_under = withJunk(constant_under, holes, 76);
    for (const auto& [name, mask, templ] :
         {std::tuple{"no pixel counted", none, lowContrastBlock(5, 6, 0.0, 1.0, 77)},
          std::tuple{"constant under the mask", holes, constant_under}}) {
        SCOPED_TRACE(name);
        IMGGRY grey_templ(5, 6);
        for (int k = 0; k < 30; ++k) grey_templ.data()[k] = static_cast<uint8_t>(std::fmod(templ.data()[k], 256.0f));
        // The grey template is rebuilt as 0 under the counted pixels with junk elsewhere, so it
        // too is constant under the mask. The name is turned into a std::string to compare text,
        // not pointers.
        if (std::string(name) == "constant under the mask") grey_templ = withJunk(IMGGRY(5, 6), holes, 78);
        for (const IMGFLT& scores :
             {zkNCCMascara(image, templ, mask), zkNCCMascara(randomGrey(20, 22, 79), grey_templ, mask)}) {
            // Without this check an empty result would pass, as the loop over its pixels would
            // test nothing.
            ASSERT_EQ(scores.rows(), 20);
            for (int k = 0; k < scores.total(); ++k) ASSERT_TRUE(std::isnan(scores.data()[k])) << "pixel " << k;
        }
    }
}

// With every pixel counted the exact rule is the plain one.
TEST(MaskedNccScores, AWholeMaskScoresAsThePlainCrossCorrelation) {
    std::mt19937 rng(81);
    const IMGGRY image = randomGrey(33, 41, rng);
    const IMGGRY templ = randomGrey(9, 8, rng);
    // The mask holds random values from 1 to 255, so agreement with the plain score also shows
    // that they select pixels and do not weight them.
    const IMGGRY whole = maskOf(MaskKind::Whole, 9, 8, 82);
    const IMGFLT plain = zkNCC(image, templ, false);
    EXPECT_TRUE(scoresMatch(
        zkNCCMascara(image, templ, whole), image.rows(), image.cols(), [&](int i, int j) { return plain(i, j); }, 3e-5));
    const IMGFLT real_plain = zkNCC(asFloat(image), asFloat(templ), false);
    EXPECT_TRUE(scoresMatch(
        zkNCCMascara(asFloat(image), asFloat(templ), whole), image.rows(), image.cols(),
        [&](int i, int j) { return real_plain(i, j); }, 1e-6));
}

TEST(MaskedNccErrors, EachIsReportedAndGivesAnEmptyResult) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const IMGFLT image = lowContrastBlock(8, 9, 0.0, 1.0, 91);
    const IMGFLT templ = lowContrastBlock(3, 4, 0.0, 1.0, 92);
    const IMGGRY mask = maskOf(MaskKind::Holes, 3, 4, 93);
    // Finds one counted and one left-out pixel for the non-finite values below. Neither loop
    // checks the end of the mask, so the seed must give a mask with at least one of each.
    int counted = 0, left_out = 0;
    while (mask.data()[counted] == 0) ++counted;
    while (mask.data()[left_out] != 0) ++left_out;
    // Takes the image by value and returns the altered copy, leaving image and templ intact for
    // the other cases.
    auto with = [](IMGFLT img, int k, float value) {
        img.data()[k] = value;
        return img;
    };
    struct Case {
        const char* message;
        IMGFLT image, templ;
        IMGGRY mask;
    };
    // In the second case the mask is as empty as the template, so only emptiness can be reported.
    // In the third the 4x3 mask has the same 12 pixels as the 3x4 template, so comparing totals
    // would not catch it.
    const Case cases[] = {
        {"Erro zkNCCMascara: matriz vazia", IMGFLT(0, 3), templ, mask},
        {"Erro zkNCCMascara: matriz vazia", image, IMGFLT(0, 0), IMGGRY(0, 0)},
        {"Erro zkNCCMascara: mascara de tamanho diferente do modelo", image, templ, IMGGRY(4, 3)},
        {"Erro zkNCCMascara: imagem com valor nao finito", with(image, 9, nan), templ, mask},
        {"Erro zkNCCMascara: modelo com valor nao finito", image, with(templ, counted, -std::numeric_limits<float>::infinity()), mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case runs twice: first with the error thrown, then with it recorded, where the call
        // returns and its empty result can be checked. The one-element list also demands that the
        // error is reported exactly once.
        expectThrowsErro(c.message, [&] { zkNCCMascara(c.image, c.templ, c.mask); });
        RecordErros recording;
        EXPECT_EQ(zkNCCMascara(c.image, c.templ, c.mask).total(), 0);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
    }
    // The grey form checks the same sizes.
    expectThrowsErro("Erro zkNCCMascara: matriz vazia", [&] { zkNCCMascara(IMGGRY(4, 0), IMGGRY(2, 2), IMGGRY(2, 2)); });
    expectThrowsErro("Erro zkNCCMascara: mascara de tamanho diferente do modelo",
                     [&] { zkNCCMascara(IMGGRY(4, 4), IMGGRY(2, 2), IMGGRY(2, 3)); });
    // What the mask leaves out may hold anything.
    const IMGFLT scores = zkNCCMascara(image, with(templ, left_out, nan), mask);
    // The NaN sits under a pixel that the mask leaves out, so the call must neither reject the
    // template, which would give an empty result, nor let the NaN into its sums, which would make
    // the score at (4, 4) NaN.
    ASSERT_EQ(scores.rows(), image.rows());
    EXPECT_FALSE(std::isnan(scores(4, 4)));
}

}  // namespace
