// zkNCC on float images: every pixel, border windows included, against a
// direct double-precision computation for data of any offset and range
// (large offsets with small ranges, values in [0, 1], 0/1 images, a 16-bit
// photograph, tiny and huge magnitudes), against scikit-image in double
// precision, against the grey form on 8-bit values; flat windows, templates
// of norm 0, mask mode, and the reports.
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

// The promise is 1e-5 wherever a window's standard deviation is at least
// 1e-4 of the image's range; the scores are floats, 6e-8 apart near 1, and
// lie far closer than the promise, which these tests hold them to.
constexpr double kTolerance = 1e-6;
constexpr double kLeastStd = 1e-4;

struct DataSet {
    const char* name;
    std::function<IMGFLT()> image;
};

std::vector<DataSet> dataSets() {
    return {
        {"5e6 + [0, 2e4)", [] { return lowContrastBlock(40, 52, 5e6, 2e4, 1); }},
        {"[0, 1)", [] { return lowContrastBlock(40, 52, 0.0, 1.0, 2); }},
        {"1000 + [0, 0.02)", [] { return lowContrastBlock(40, 52, 1000.0, 0.02, 3); }},
        {"-3e37 + [0, 1e34)", [] { return lowContrastBlock(40, 52, -3e37, 1e34, 4); }},
        {"[0, 1e-30)", [] { return lowContrastBlock(40, 52, 0.0, 1e-30, 5); }},
        {"-1e4 + [0, 2e4)", [] { return lowContrastBlock(40, 52, -1e4, 2e4, 6); }},
        {"0 or 1", [] { return zeroOne(40, 52, 0.3, 7); }},
    };
}

struct TemplateCut {
    int row, col, rows, cols;
};

// Odd and even sides, a row and a column, and one larger than the image
// (its windows reach past every edge).
const TemplateCut kCuts[] = {{9, 13, 7, 5}, {20, 3, 8, 6}, {30, 40, 1, 9}, {2, 50, 4, 1}, {0, 0, 45, 60}};

IMGFLT templateOf(const IMGFLT& image, const TemplateCut& cut) {
    if (cut.rows <= image.rows() && cut.cols <= image.cols()) return cutOut(image, cut.row, cut.col, cut.rows, cut.cols);
    // Larger than the image: the image in its corner, the rest reflected.
    IMGFLT templ(cut.rows, cut.cols);
    for (int u = 0; u < cut.rows; ++u)
        for (int v = 0; v < cut.cols; ++v) templ(u, v) = image((u * 7) % image.rows(), (v * 5) % image.cols());
    return templ;
}

std::string describe(const TemplateCut& cut) {
    return std::to_string(cut.rows) + "x" + std::to_string(cut.cols) + " template";
}

::testing::AssertionResult agreesWithDirect(const IMGFLT& image, const IMGFLT& templ, bool mask) {
    const std::vector<double> w = directWeights(templ, mask);
    return agreeWhereSpread(
        zkNCC(image, templ, mask), image.rows(), image.cols(),
        [&](int i, int j) { return directPearson(image, templ.rows(), templ.cols(), w, i, j, false); },
        kLeastStd * rangeOf(image), kTolerance);
}

TEST(RealNccScores, AgreeWithTheDirectComputationForAnyOffsetAndRange) {
    for (const DataSet& data : dataSets()) {
        const IMGFLT image = data.image();
        for (const TemplateCut& cut : kCuts) {
            SCOPED_TRACE(std::string(data.name) + ", " + describe(cut));
            EXPECT_TRUE(agreesWithDirect(image, templateOf(image, cut), false));
        }
        // A template drawn apart from the image: scores of every sign.
        SCOPED_TRACE(std::string(data.name) + ", foreign template");
        const IMGFLT other = data.image();
        std::mt19937 rng(8);
        IMGFLT foreign(9, 9);
        for (int k = 0; k < foreign.total(); ++k) foreign.data()[k] = other.data()[rng() % other.total()];
        EXPECT_TRUE(agreesWithDirect(image, foreign, false));
    }
}

TEST(RealNccScores, CutOutScoresOneAtItsAnchorWhateverTheOffset) {
    for (const DataSet& data : dataSets()) {
        const IMGFLT image = data.image();
        for (const TemplateCut& cut : kCuts) {
            if (cut.rows > image.rows() || cut.cols > image.cols() || cut.rows * cut.cols < 2) continue;
            SCOPED_TRACE(std::string(data.name) + ", " + describe(cut));
            const IMGFLT templ = templateOf(image, cut);
            EXPECT_NEAR(zkNCC(image, templ, false)(cut.row + anchorRow(templ), cut.col + anchorCol(templ)), 1.0,
                        1e-6);
        }
    }
}

// A 16-bit photograph (from scikit-image's astronaut), whose smooth
// regions hold many windows of a few levels' spread over a range of tens of
// thousands.
TEST(RealNccScores, AgreeWithTheDirectComputationOnA16BitPhotograph) {
    PythonReferences python;
    const IMGFLT photo = python.photograph16();
    ASSERT_EQ(photo.rows(), 512);
    EXPECT_GT(rangeOf(photo), 50000.0);
    for (const TemplateCut& cut : {TemplateCut{200, 240, 15, 15}, TemplateCut{40, 400, 6, 9}}) {
        SCOPED_TRACE(describe(cut));
        EXPECT_TRUE(agreesWithDirect(photo, cutOut(photo, cut.row, cut.col, cut.rows, cut.cols), false));
    }
}

// scikit-image's match_template in double precision, zero padding, every
// pixel. Its window sums are cumulative sums over the whole image, whose
// spreads lose their last digits under a large offset (6e-3 off a direct
// computation at 5e6 + [0, 2e4)): for such data it is given the values
// less the offset, which leaves the windows inside the image as they
// were, and compared there.
TEST(RealNccScores, AgreeWithScikitImage) {
    struct Case {
        const char* name;
        IMGFLT image;
        double offset;  // taken off for scikit-image, which is then compared inside only
    };
    PythonReferences python;
    const IMGFLT photo = python.photograph16();
    ASSERT_EQ(photo.rows(), 512);
    const Case cases[] = {
        {"[0, 1)", lowContrastBlock(40, 52, 0.0, 1.0, 2), 0.0},
        {"0 or 1", zeroOne(40, 52, 0.3, 7), 0.0},
        {"16-bit photograph", cutOut(photo, 150, 200, 64, 80), 0.0},
        {"5e6 + [0, 2e4)", lowContrastBlock(40, 52, 5e6, 2e4, 1), 5e6},
        {"1000 + [0, 0.02)", lowContrastBlock(40, 52, 1000.0, 0.02, 3), 1000.0},
    };
    for (const Case& c : cases) {
        for (const TemplateCut& cut : {kCuts[0], kCuts[1]}) {
            SCOPED_TRACE(std::string(c.name) + ", " + describe(cut));
            const IMGFLT templ = cutOut(c.image, cut.row, cut.col, cut.rows, cut.cols);
            IMGFLT shifted = c.image;
            for (int k = 0; k < shifted.total(); ++k) shifted.data()[k] = static_cast<float>(shifted.data()[k] - c.offset);
            IMGFLT shifted_templ = templ;
            for (int k = 0; k < templ.total(); ++k)
                shifted_templ.data()[k] = static_cast<float>(templ.data()[k] - c.offset);
            // The shift is exact for these data: the image is unchanged up to it.
            const std::vector<double> theirs = python.matchTemplate(shifted, shifted_templ);
            ASSERT_FALSE(theirs.empty());
            const IMGFLT ours = zkNCC(c.image, templ, false);
            const std::vector<double> w = directWeights(templ, false);
            const int ar = anchorRow(templ), ac = anchorCol(templ);
            const bool inside_only = c.offset != 0.0;
            EXPECT_TRUE(agreeWhereSpread(
                ours, ours.rows(), ours.cols(),
                [&](int i, int j) {
                    const double score = theirs[static_cast<size_t>(i) * ours.cols() + j];
                    const bool inside = i >= ar && i - ar + templ.rows() <= ours.rows() && j >= ac &&
                                        j - ac + templ.cols() <= ours.cols();
                    if (std::isnan(score) || (inside_only && !inside)) return DirectScore{ours(i, j), 0.0};
                    // The spread that the promise speaks of, from the data.
                    return DirectScore{score, directPearson(c.image, templ.rows(), templ.cols(), w, i, j, false).window_std};
                },
                kLeastStd * rangeOf(c.image), 1e-5));
        }
    }
}

// On 8-bit values the float form scores as the grey form, whose numerators
// come from single-precision transforms (about 1e-5 off).
TEST(RealNccScores, ScoreAsTheGreyFormOnEightBitValues) {
    std::mt19937 rng(21);
    const IMGGRY image = randomGrey(37, 45, rng);
    for (const bool mask : {false, true}) {
        for (const TemplateCut& cut : {kCuts[0], kCuts[1], TemplateCut{0, 0, 11, 16}}) {
            SCOPED_TRACE(describe(cut) + (mask ? ", mask mode" : ""));
            IMGGRY templ = cutOut(image, cut.row, cut.col, cut.rows, cut.cols);
            if (mask)
                for (int k = 0; k < templ.total(); k += 3) templ.data()[k] = 0;
            const IMGFLT grey = zkNCC(image, templ, mask);
            EXPECT_TRUE(scoresMatch(
                zkNCC(asFloat(image), asFloat(templ), mask), image.rows(), image.cols(),
                [&](int i, int j) { return grey(i, j); }, 3e-5));
        }
    }
}

TEST(RealNccMask, ZeroPixelsLeaveTheTemplateButNotTheWindow) {
    for (const DataSet& data : dataSets()) {
        SCOPED_TRACE(data.name);
        const IMGFLT image = data.image();
        IMGFLT templ = cutOut(image, 10, 11, 7, 8);
        std::mt19937 rng(9);
        for (int k = 0; k < templ.total(); ++k)
            if (rng() % 3 == 0) templ.data()[k] = (k % 2) ? 0.0f : -0.0f;
        if (rangeOf(templ) == 1.0) {
            // A 0/1 template keeps only its 1s: a template of norm 0.
            const IMGFLT scores = zkNCC(image, templ, true);
            for (int k = 0; k < scores.total(); ++k) ASSERT_TRUE(std::isnan(scores.data()[k])) << "pixel " << k;
            continue;
        }
        EXPECT_TRUE(agreesWithDirect(image, templ, true));
    }
}

// Windows of one value score 0 exactly: inside the image (a block of one
// large value) and reaching past its corner, where an image block of 0
// meets the 0 outside; a window of one value inside and 0 outside is not
// of one value.
TEST(RealNccFlatWindows, ScoreExactlyZeroAtAnyOffset) {
    for (const double value : {5e6, 0.25, -7.5e30}) {
        SCOPED_TRACE(value);
        IMGFLT image = lowContrastBlock(30, 34, value, value / 100, 10);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) image(i, j) = 0.0f;
        for (int i = 14; i < 26; ++i)
            for (int j = 16; j < 28; ++j) image(i, j) = static_cast<float>(value);
        const IMGFLT templ = cutOut(image, 8, 8, 5, 6);
        const IMGFLT scores = zkNCC(image, templ, false);
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) EXPECT_EQ(scores(i, j), 0.0f) << "zero block, pixel (" << i << ", " << j << ")";
        for (int i = 16; i <= 23; ++i)
            for (int j = 18; j <= 24; ++j) EXPECT_EQ(scores(i, j), 0.0f) << "flat block, pixel (" << i << ", " << j << ")";
        EXPECT_TRUE(agreesWithDirect(image, templ, false));
    }
    // A constant image: inside, every window is flat; at the edges the
    // value meets the 0 outside, and the direct computation says what that
    // scores.
    IMGFLT constant(20, 24);
    constant.fill(3.75f);
    IMGFLT templ = lowContrastBlock(5, 5, 1.0, 1.0, 11);
    const IMGFLT scores = zkNCC(constant, templ, false);
    for (int i = 2; i < 18; ++i)
        for (int j = 2; j < 22; ++j) EXPECT_EQ(scores(i, j), 0.0f) << "pixel (" << i << ", " << j << ")";
    EXPECT_TRUE(agreesWithDirect(constant, templ, false));
}

TEST(RealNccFlatWindows, TemplatesOfNormZeroScoreNaNEverywhere) {
    const IMGFLT image = lowContrastBlock(20, 22, 5e6, 2e4, 12);
    IMGFLT constant(5, 6);
    constant.fill(5.0e6f);
    IMGFLT zero_and_one_value = constant;
    for (int k = 0; k < 6; ++k) zero_and_one_value(k % 5, k) = 0.0f;
    IMGFLT all_zero(4, 3);
    all_zero.fill(0.0f);
    IMGFLT single(1, 1);
    single.fill(2.0f);
    struct Case {
        const char* name;
        IMGFLT templ;
        bool mask;
    };
    for (const Case& c : {Case{"constant", constant, false}, Case{"constant, mask mode", constant, true},
                          Case{"1 x 1", single, false}, Case{"0 and one value, mask mode", zero_and_one_value, true},
                          Case{"all 0, mask mode", all_zero, true}}) {
        SCOPED_TRACE(c.name);
        const IMGFLT scores = zkNCC(image, c.templ, c.mask);
        ASSERT_EQ(scores.rows(), image.rows());
        ASSERT_EQ(scores.cols(), image.cols());
        for (int k = 0; k < scores.total(); ++k) ASSERT_TRUE(std::isnan(scores.data()[k])) << "pixel " << k;
    }
}

// Templates of more than 2^21 pixels take their levels on a coarser grid,
// so that their window sums stay within 64 and 128 bits.
TEST(RealNccScores, HugeTemplatesKeepTheirWindowSumsExact) {
    std::mt19937 rng(13);
    const IMGFLT image = randomFloat(2, 30, rng, 1e6f, 1.001e6f);
    const IMGFLT templ = randomFloat(2, (1 << 21) + 3, rng, 0.0f, 1.0f);
    const IMGFLT scores = zkNCC(image, templ, false);
    ASSERT_EQ(scores.rows(), 2);
    ASSERT_EQ(scores.cols(), 30);
    const std::vector<double> w = directWeights(templ, false);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{1, 17}, std::pair{1, 29}}) {
        EXPECT_NEAR(scores(i, j), directPearson(image, 2, templ.cols(), w, i, j, false).score, 1e-6)
            << "pixel (" << i << ", " << j << ")";
    }
}

TEST(RealNccErrors, EachIsReportedAndGivesAnEmptyResult) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const IMGFLT image = lowContrastBlock(8, 9, 0.0, 1.0, 14);
    const IMGFLT templ = lowContrastBlock(3, 3, 0.0, 1.0, 15);
    auto with = [](IMGFLT img, int k, float value) {
        img.data()[k] = value;
        return img;
    };
    struct Case {
        const char* message;
        IMGFLT image, templ;
    };
    const Case cases[] = {
        {"Erro zkConv: matriz vazia", IMGFLT(0, 0), templ},
        {"Erro zkConv: matriz vazia", image, IMGFLT(3, 0)},
        {"Erro zkNCC: imagem com valor nao finito", with(image, 40, nan), templ},
        {"Erro zkNCC: imagem com valor nao finito", with(image, 0, inf), templ},
        {"Erro zkNCC: imagem com valor nao finito", with(image, 71, -inf), templ},
        {"Erro zkNCC: modelo com valor nao finito", image, with(templ, 4, nan)},
        {"Erro zkNCC: modelo com valor nao finito", image, with(templ, 8, -inf)},
        // The image is checked first.
        {"Erro zkNCC: imagem com valor nao finito", with(image, 3, nan), with(templ, 4, nan)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectThrowsErro(c.message, [&] { zkNCC(c.image, c.templ, false); });
        RecordErros recording;
        const IMGFLT scores = zkNCC(c.image, c.templ, true);
        EXPECT_EQ(scores.total(), 0);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
    }
}

}  // namespace
