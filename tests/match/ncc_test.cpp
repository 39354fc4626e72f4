// zkNCC: agreement with OpenCV's normalised correlation coefficient where the
// template lies inside the image, the zero-outside rule at the borders, the
// anchor pixel of odd and even templates, flat windows and flat templates,
// mask mode, exact window sums for large bright templates, transform sizes
// with no row or column to spare, and the report for empty operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "match/match_support.h"

namespace {

using namespace matchtest;

struct Sizes {
    int image_rows, image_cols, templ_rows, templ_cols;
};

std::string describe(const Sizes& s) {
    return std::to_string(s.image_rows) + "x" + std::to_string(s.image_cols) + " image, " +
           std::to_string(s.templ_rows) + "x" + std::to_string(s.templ_cols) + " template";
}

TEST(NccScores, AgreeWithOpenCVWhereTheTemplateLiesInside) {
    const Sizes cases[] = {{40, 50, 7, 5}, {40, 50, 8, 6},   {33, 29, 4, 9},
                           {24, 30, 2, 2}, {31, 37, 11, 16}, {30, 1, 6, 1}};
    std::mt19937 rng(11);
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        const IMGFLT scores = zkNCC(image, templ, false);
        ASSERT_EQ(scores.rows(), s.image_rows);
        ASSERT_EQ(scores.cols(), s.image_cols);

        const cv::Mat reference = cvMatch(image, templ, cv::TM_CCOEFF_NORMED);
        const int ar = anchorRow(templ), ac = anchorCol(templ);
        IMGFLT inside(reference.rows, reference.cols);
        for (int i = 0; i < reference.rows; ++i)
            for (int j = 0; j < reference.cols; ++j) inside(i, j) = scores(i + ar, j + ac);
        EXPECT_TRUE(scoresMatch(
            inside, reference.rows, reference.cols, [&](int i, int j) { return reference.at<float>(i, j); }, 1e-4));
    }
}

// Every pixel, border windows included, against the direct computation; the
// later cases have templates reaching past the image on every side, and
// column and row vectors.
TEST(NccScores, WindowsPastTheBorderCountOutsidePixelsAsZero) {
    const Sizes cases[] = {{12, 15, 7, 5}, {12, 15, 8, 6}, {10, 9, 4, 9}, {6, 5, 9, 11}, {3, 4, 8, 7},
                           {1, 9, 3, 3},   {1, 1, 3, 2},   {9, 1, 4, 1},  {11, 1, 3, 1}, {1, 10, 1, 4}};
    std::mt19937 rng(12);
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        const std::vector<double> w = directWeights(templ, false);
        EXPECT_TRUE(scoresMatch(
            zkNCC(image, templ, false), s.image_rows, s.image_cols,
            [&](int i, int j) { return directScore(image, templ, w, i, j); }, 2e-5));
    }
}

TEST(NccScores, CutOutScoresOneAtItsAnchorAndItsNegativeMinusOne) {
    const Sizes cases[] = {{30, 34, 7, 5}, {30, 34, 8, 6}, {30, 34, 4, 9}, {30, 34, 6, 7}};
    std::mt19937 rng(13);
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const int row = 9, col = 13;
        const IMGGRY templ = cutOut(image, row, col, s.templ_rows, s.templ_cols);
        const int i = row + anchorRow(templ), j = col + anchorCol(templ);
        EXPECT_NEAR(zkNCC(image, templ, false)(i, j), 1.0, 1e-5);
        EXPECT_NEAR(zkNCC(image, inverted(templ), false)(i, j), -1.0, 1e-5);
    }
}

// Images large enough for the split transforms, whose sides plus half the
// template's are already fast transform sizes (320 = 2^6 * 5), so that the
// circular correlation has no row or column to spare: a size one too small
// would fold the far border's windows onto the near one. The border rows
// and columns, where that shows first, and a sample inside, against the
// direct computation.
TEST(NccScores, TightTransformSizesLeaveTheBordersUnfolded) {
    const Sizes cases[] = {{300, 310, 40, 21}, {271, 290, 99, 61}, {250, 300, 140, 41}};
    std::mt19937 rng(16);
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        const std::vector<double> w = directWeights(templ, false);
        const IMGFLT scores = zkNCC(image, templ, false);
        ASSERT_EQ(scores.rows(), s.image_rows);
        ASSERT_EQ(scores.cols(), s.image_cols);
        std::vector<std::pair<int, int>> pixels;
        for (int k : {0, 1, 2}) {
            for (int j = 0; j < s.image_cols; j += 7) {
                pixels.emplace_back(k, j);
                pixels.emplace_back(s.image_rows - 1 - k, j);
            }
            for (int i = 0; i < s.image_rows; i += 7) {
                pixels.emplace_back(i, k);
                pixels.emplace_back(i, s.image_cols - 1 - k);
            }
        }
        std::uniform_int_distribution<int> row(0, s.image_rows - 1), col(0, s.image_cols - 1);
        for (int k = 0; k < 50; ++k) pixels.emplace_back(row(rng), col(rng));
        double worst = 0;
        for (const auto& p : pixels)
            worst = std::max(worst, std::fabs(scores(p.first, p.second) -
                                              directScore(image, templ, w, p.first, p.second)));
        EXPECT_LT(worst, 2e-5);
    }
}

TEST(NccScores, RoundingNeverTakesAScorePastOneOrMinusOne) {
    const IMGGRY image = roundingPastOneImage();
    const IMGGRY templ = cutOut(image, 0, 0, 3, 3);
    for (const IMGGRY& t : {templ, inverted(templ)}) {
        const IMGFLT scores = zkNCC(image, t, false);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                EXPECT_LE(std::fabs(scores(i, j)), 1.0f) << "pixel (" << i << ", " << j << ")";
            }
    }
    EXPECT_NEAR(zkNCC(image, templ, false)(1, 1), 1.0, 1e-6);
    EXPECT_NEAR(zkNCC(image, inverted(templ), false)(1, 1), -1.0, 1e-6);
}

// Flat windows: a zero corner block (its windows reach outside, where the
// values are 0 too) and a block of one grey value inside the image.
class NccFlatWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 rng(14);
        image = randomGrey(30, 32, rng);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) image(i, j) = 0;
        for (int i = 14; i < 26; ++i)
            for (int j = 16; j < 28; ++j) image(i, j) = 90;
    }

    // Pixels whose 5 x 6 window (anchor (2, 2)) is constant.
    static std::vector<std::pair<int, int>> flatPixels() {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) p.emplace_back(i, j);
        for (int i = 16; i <= 23; ++i)
            for (int j = 18; j <= 24; ++j) p.emplace_back(i, j);
        return p;
    }

    IMGGRY image;
};

TEST_F(NccFlatWindows, ScoreExactlyZero) {
    std::mt19937 rng(15);
    const IMGGRY templ = randomGrey(5, 6, rng);
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "plain");
        const IMGFLT scores = zkNCC(image, templ, mask);
        for (auto [i, j] : flatPixels()) EXPECT_EQ(scores(i, j), 0.0f) << "pixel (" << i << ", " << j << ")";
        // The rest still scores as the direct computation says.
        const std::vector<double> w = directWeights(templ, mask);
        EXPECT_TRUE(scoresMatch(
            scores, image.rows(), image.cols(), [&](int i, int j) { return directScore(image, templ, w, i, j); },
            2e-5));
    }
}

TEST_F(NccFlatWindows, TemplatesOfNormZeroScoreNaNEverywhere) {
    IMGGRY two_values = constantGrey(5, 6, 40);
    for (int k = 0; k < 6; ++k) two_values(k % 5, k) = 0;
    struct Case {
        const char* name;
        IMGGRY templ;
        bool mask;
    };
    const Case cases[] = {
        {"constant", constantGrey(5, 6, 77), false},
        {"constant in mask mode", constantGrey(5, 6, 77), true},
        {"1 x 1", constantGrey(1, 1, 200), false},
        {"zero and one other value, mask mode", two_values, true},
        {"all zero, mask mode", constantGrey(4, 3, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IMGFLT scores = zkNCC(image, c.templ, c.mask);
        ASSERT_EQ(scores.rows(), image.rows());
        ASSERT_EQ(scores.cols(), image.cols());
        for (int i = 0; i < scores.rows(); ++i)
            for (int j = 0; j < scores.cols(); ++j)
                ASSERT_TRUE(std::isnan(scores(i, j))) << "pixel (" << i << ", " << j << ") is " << scores(i, j);
    }
}

TEST(NccMask, ZeroPixelsLeaveTheTemplateButNotTheWindow) {
    const Sizes cases[] = {{14, 17, 7, 5}, {14, 17, 6, 8}, {5, 6, 9, 7}};
    std::mt19937 rng(16);
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng, 1, 255);
        std::bernoulli_distribution hole(0.35);
        for (int u = 0; u < templ.rows(); ++u)
            for (int v = 0; v < templ.cols(); ++v)
                if (hole(rng)) templ(u, v) = 0;
        const std::vector<double> w = directWeights(templ, true);
        EXPECT_TRUE(scoresMatch(
            zkNCC(image, templ, true), s.image_rows, s.image_cols,
            [&](int i, int j) { return directScore(image, templ, w, i, j); }, 2e-5));
    }
}

TEST(NccMask, TemplateWithoutZeroPixelsScoresAsInPlainMode) {
    std::mt19937 rng(17);
    const IMGGRY image = randomGrey(20, 23, rng);
    const IMGGRY templ = randomGrey(6, 7, rng, 1, 255);
    const IMGFLT plain = zkNCC(image, templ, false);
    const IMGFLT masked = zkNCC(image, templ, true);
    ASSERT_EQ(masked.rows(), plain.rows());
    ASSERT_EQ(masked.cols(), plain.cols());
    for (int i = 0; i < plain.rows(); ++i)
        for (int j = 0; j < plain.cols(); ++j)
            ASSERT_EQ(masked(i, j), plain(i, j)) << "pixel (" << i << ", " << j << ")";
}

// A 200 x 200 template over a bright 400 x 400 image: a window's sum of
// squares reaches 200 * 200 * 255^2 > 2^31, so only exact wide sums give the
// right spread. The bottom-right block is all 255.
class NccLargeBrightTemplate : public ::testing::Test {
protected:
    static constexpr int kSize = 400;
    static constexpr int kTemplate = 200;
    static constexpr int kFlatFrom = 180;

    void SetUp() override {
        std::mt19937 rng(18);
        std::uniform_int_distribution<int> noise(-8, 8);
        image = IMGGRY(kSize, kSize);
        for (int i = 0; i < kSize; ++i)
            for (int j = 0; j < kSize; ++j) {
                const double v = 227 + 20 * std::sin(i / 13.0) * std::cos(j / 19.0) + noise(rng);
                image(i, j) = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        templ = cutOut(image, 20, 30, kTemplate, kTemplate);
        std::uniform_int_distribution<int> wobble(-5, 5);
        for (int u = 0; u < kTemplate; ++u)
            for (int v = 0; v < kTemplate; ++v)
                templ(u, v) = static_cast<uint8_t>(std::clamp(templ(u, v) + wobble(rng), 0, 255));
        for (int i = kFlatFrom; i < kSize; ++i)
            for (int j = kFlatFrom; j < kSize; ++j) image(i, j) = 255;
    }

    IMGGRY image;
    IMGGRY templ;
};

TEST_F(NccLargeBrightTemplate, MatchesTheDirectComputationInsideAndAtTheBorders) {
    const IMGFLT scores = zkNCC(image, templ, false);
    ASSERT_EQ(scores.rows(), kSize);
    ASSERT_EQ(scores.cols(), kSize);
    const std::vector<double> w = directWeights(templ, false);
    const std::pair<int, int> pixels[] = {{119, 129}, {150, 250}, {230, 60}, {0, 0},   {0, 399},
                                          {399, 0},   {399, 399}, {200, 0},  {0, 200}, {310, 399}};
    for (auto [i, j] : pixels) {
        EXPECT_NEAR(scores(i, j), directScore(image, templ, w, i, j), 2e-5) << "pixel (" << i << ", " << j << ")";
    }
    // The template's own place scores high.
    EXPECT_GT(scores(119, 129), 0.6f);
}

TEST_F(NccLargeBrightTemplate, FlatBrightWindowsScoreExactlyZero) {
    const IMGFLT scores = zkNCC(image, templ, false);
    // Windows of rows i - 99 ... i + 100 lie inside the 255 block for 279 <= i <= 299.
    const std::pair<int, int> pixels[] = {{279, 279}, {289, 295}, {299, 299}, {279, 299}};
    for (auto [i, j] : pixels) EXPECT_EQ(scores(i, j), 0.0f) << "pixel (" << i << ", " << j << ")";
}

// Templates of over 370,000 pixels form the window spreads in 64-bit
// integers, and those of over 2^23 pixels in 128-bit ones: the scores still
// follow the definition. Most of such a template lies outside the image.
TEST(NccHugeTemplates, SpreadsFormedInWideIntegersAreExact) {
    std::mt19937 rng(31);
    const IMGGRY image = randomGrey(2, 30, rng, 150, 255);
    for (const int template_cols : {200001, (1 << 22) + 3}) {
        const IMGGRY templ = randomGrey(2, template_cols, rng);
        const IMGFLT scores = zkNCC(image, templ, false);
        ASSERT_EQ(scores.rows(), 2);
        ASSERT_EQ(scores.cols(), 30);
        const std::vector<double> w = directWeights(templ, false);
        for (auto [i, j] : {std::pair{0, 0}, std::pair{1, 17}, std::pair{1, 29}}) {
            EXPECT_NEAR(scores(i, j), directScore(image, templ, w, i, j), 1e-5)
                << template_cols << " columns, pixel (" << i << ", " << j << ")";
        }
    }
}

TEST(NccErrors, EmptyImageOrTemplateReportsAndGivesAnEmptyResult) {
    const Sizes cases[] = {{0, 0, 3, 3}, {8, 8, 0, 0}, {0, 7, 3, 3}, {6, 0, 2, 2}, {8, 8, 3, 0}, {8, 8, 0, 4}};
    const char message[] = "Erro zkConv: matriz vazia";
    for (const Sizes& s : cases) {
        SCOPED_TRACE(describe(s));
        IMGGRY image(s.image_rows, s.image_cols), templ(s.templ_rows, s.templ_cols);
        image.fill(9);
        templ.fill(3);
        if (templ.total() > 0) templ(0, 0) = 200;
        expectThrowsErro(message, [&] { zkNCC(image, templ, false); });
        RecordErros recording;
        const IMGFLT scores = zkNCC(image, templ, false);
        EXPECT_EQ(scores.rows(), 0);
        EXPECT_EQ(scores.cols(), 0);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{message});
    }
}

}  // namespace
