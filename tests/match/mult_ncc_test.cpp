// zkMultNCC: the best score over a stack of templates and its plane number,
// checked against zkNCC of each plane; ties, planes of norm 0, absolute
// scores, outputs that are resized and reset on every call, and the reports
// for invalid stacks and images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "match/match_support.h"

namespace {

using namespace matchtest;

// NaN compares false with everything and any real score lies above this value, so a search that
// starts here takes the first real score and passes over NaN.
constexpr float kMinusInf = -std::numeric_limits<float>::infinity();
// zkMultNCC and zkNCC form the numerators through separate transforms.
constexpr double kTolerance = 1e-5;

// The list must not be empty, because the stack's plane size is read from planes[0]. List order
// becomes plane number, and the expected winners in the tests rest on that.
I3DGRY stackOf(const std::vector<IMGGRY>& planes) {
    I3DGRY stack(static_cast<int>(planes.size()), planes[0].rows(), planes[0].cols());
    for (size_t k = 0; k < planes.size(); ++k) stack(static_cast<int>(k)) = planes[k];
    return stack;
}

// Overwrites the image in place. The part must fit: a 7 x 6 part at (5, 17) takes rows 5 to 11 and
// columns 17 to 22.
void paste(IMGGRY& image, int row, int col, const IMGGRY& part) {
    for (int i = 0; i < part.rows(); ++i)
        for (int j = 0; j < part.cols(); ++j) image(row + i, col + j) = part(i, j);
}

// Zeroes about three pixels in ten, which mask mode then leaves out of the template. The draws
// come from the caller's generator, so whatever is drawn afterwards depends on them.
IMGGRY withHoles(IMGGRY templ, std::mt19937& rng) {
    std::bernoulli_distribution hole(0.3);
    for (int u = 0; u < templ.rows(); ++u)
        for (int v = 0; v < templ.cols(); ++v)
            if (hole(rng)) templ(u, v) = 0;
    return templ;
}

// Outputs of the wrong size holding junk, as a caller might pass them.
struct Outputs {
    // The two sizes differ from each other and from the images scored below, so a call that fails
    // to resize either output shows up.
    IMGFLT best{3, 4};
    IMGSHT number{5, 2};
    Outputs() {
        // 7.5 lies above any correlation score, so a left-over value would beat the real ones.
        // Likewise 9 is no plane number of the small stacks.
        best.fill(7.5f);
        number.fill(9);
    }
};

void expectSize(const Outputs& out, int rows, int cols) {
    EXPECT_EQ(out.best.rows(), rows);
    EXPECT_EQ(out.best.cols(), cols);
    EXPECT_EQ(out.number.rows(), rows);
    EXPECT_EQ(out.number.cols(), cols);
}

// The loop runs over the image's own size, so an empty image passes without a check; callers test
// the size first with expectSize. The ASSERT leaves only this helper, not the calling test.
void expectAllMinusInfinity(const IMGFLT& best) {
    for (int i = 0; i < best.rows(); ++i)
        for (int j = 0; j < best.cols(); ++j) ASSERT_EQ(best(i, j), kMinusInf) << "pixel (" << i << ", " << j << ")";
}

// A random image with a flat block, so that flat windows take part.
class MultNcc : public ::testing::Test {
protected:
    // The block covers rows 15 to 24 and columns 2 to 11. It is written after the random fill, so
    // it does not change what the generator yields next.
    void SetUp() override {
        image = randomGrey(26, 31, rng);
        for (int i = 15; i < 25; ++i)
            for (int j = 2; j < 12; ++j) image(i, j) = 60;
    }

    // GoogleTest builds a new fixture for each test, so the fixed seed gives them all the same
    // image, and a test's own draws continue from there.
    std::mt19937 rng{21};
    IMGGRY image;
};

TEST_F(MultNcc, OnePlaneGivesTheNccScoresAndPlaneZero) {
    struct Case {
        int rows, cols;
        bool mask;
    };
    // The sizes mix odd and even sides, since these place the anchor differently, and the last
    // template is larger than the 26 x 31 image in both directions.
    const Case cases[] = {{7, 5, false}, {8, 6, false}, {7, 5, true}, {4, 9, true}, {5, 1, false}, {30, 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + (c.mask ? " mask" : " plain"));
        // A column template goes with a column of the image.
        const IMGGRY scene = c.cols == 1 ? cutOut(image, 0, 3, image.rows(), 1) : image;
        IMGGRY templ = randomGrey(c.rows, c.cols, rng);
        if (c.mask) templ = withHoles(templ, rng);
        const IMGFLT expected = zkNCC(scene, templ, c.mask);
        Outputs out;
        zkMultNCC(scene, stackOf({templ}), out.best, out.number, false, c.mask);
        EXPECT_TRUE(scoresMatch(
            out.best, scene.rows(), scene.cols(), [&](int i, int j) { return expected(i, j); }, kTolerance));
        // The size is asserted first because the loop below reads the numbers over the scene's
        // extent.
        ASSERT_EQ(out.number.rows(), scene.rows());
        ASSERT_EQ(out.number.cols(), scene.cols());
        // The numbers held 9 before the call, so zeros here show that they were written or reset.
        for (int i = 0; i < scene.rows(); ++i)
            for (int j = 0; j < scene.cols(); ++j) ASSERT_EQ(out.number(i, j), 0) << "pixel (" << i << ", " << j << ")";
    }
}

// The cut-out is planes 1, 2 and 3. Equal scores must not displace an earlier plane, so only 0
// (the random plane) or 1 may appear anywhere.
TEST_F(MultNcc, IdenticalPlanesLeaveTheLowestNumber) {
    const IMGGRY other = randomGrey(6, 7, rng);
    const IMGGRY cut = cutOut(image, 4, 9, 6, 7);
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "signed");
        Outputs out;
        zkMultNCC(image, stackOf({other, cut, cut, cut}), out.best, out.number, absolute, false);
        ASSERT_EQ(out.number.rows(), image.rows());
        ASSERT_EQ(out.number.cols(), image.cols());
        // A 6 x 7 template has its anchor at (2, 3), which puts the cut-out's full score at (6,
        // 12). There plane 1 beats the random plane and ties with planes 2 and 3.
        EXPECT_EQ(out.number(4 + 2, 9 + 3), 1);
        for (int i = 0; i < image.rows(); ++i)
            for (int j = 0; j < image.cols(); ++j) ASSERT_LE(out.number(i, j), 1) << "pixel (" << i << ", " << j << ")";
    }
}

// A template without spread scores NaN. The windows of the 6 x 5 template at (20, 7) cover rows 18
// to 23 and columns 5 to 9, inside the flat block, hence the exact 0 expected there.
TEST_F(MultNcc, PlaneOfNormZeroNeverWins) {
    const IMGGRY flat = constantGrey(6, 5, 123);
    const IMGGRY templ = randomGrey(6, 5, rng);
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "signed");
        const IMGFLT single = zkNCC(image, templ, false);
        auto expected = [&](int i, int j) { return absolute ? std::fabs(single(i, j)) : single(i, j); };
        struct Case {
            const char* name;
            std::vector<IMGGRY> planes;
            int winner;
        };
        // With the flat plane first, its NaN must not block the plane after it; with it last, its
        // NaN must not replace a score already held.
        const Case cases[] = {{"flat plane first", {flat, templ}, 1}, {"flat plane last", {templ, flat}, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Outputs out;
            zkMultNCC(image, stackOf(c.planes), out.best, out.number, absolute, false);
            EXPECT_TRUE(scoresMatch(out.best, image.rows(), image.cols(), expected, kTolerance));
            // The flat image block gives windows that score exactly 0.
            EXPECT_EQ(out.best(20, 7), 0.0f);
            // The winner holds over the flat block as well: a score of 0 is still greater than the
            // starting -infinity.
            for (int i = 0; i < image.rows(); ++i)
                for (int j = 0; j < image.cols(); ++j)
                    ASSERT_EQ(out.number(i, j), c.winner) << "pixel (" << i << ", " << j << ")";
        }
        // Alone, the flat plane improves nothing: fresh outputs keep -infinito and zeros.
        Outputs out;
        zkMultNCC(image, stackOf({flat}), out.best, out.number, absolute, false);
        expectSize(out, image.rows(), image.cols());
        expectAllMinusInfinity(out.best);
        // Number 0 therefore has two meanings, plane 0 or no winner at all; only a best score of
        // -infinity tells them apart.
        for (int i = 0; i < image.rows(); ++i)
            for (int j = 0; j < image.cols(); ++j) ASSERT_EQ(out.number(i, j), 0);
    }
}

TEST_F(MultNcc, AbsoluteScoresFindTheNegativeOfAPlane) {
    const IMGGRY wanted = randomGrey(7, 6, rng);
    paste(image, 5, 17, inverted(wanted));
    // The anchor of a 7 x 6 template is (3, 2), so the pasted negative is scored at pixel (8, 19).
    const int i = 5 + 3, j = 17 + 2;
    // The wanted plane stands last, so neither a number left at 0 nor the first plane can pass for
    // it.
    const I3DGRY stack = stackOf({randomGrey(7, 6, rng), randomGrey(7, 6, rng), wanted});

    Outputs absolute;
    zkMultNCC(image, stack, absolute.best, absolute.number, true, false);
    EXPECT_NEAR(absolute.best(i, j), 1.0, 1e-5);
    EXPECT_EQ(absolute.number(i, j), 2);

    Outputs signed_scores;
    // Signed, the same plane scores -1 here, the lowest score possible, so one of the random
    // planes wins the pixel.
    zkMultNCC(image, stack, signed_scores.best, signed_scores.number, false, false);
    EXPECT_NE(signed_scores.number(i, j), 2);
    Outputs alone;
    // With no rival, -1 is still kept, because it is greater than the -infinity the search starts
    // from.
    zkMultNCC(image, stackOf({wanted}), alone.best, alone.number, false, false);
    EXPECT_NEAR(alone.best(i, j), -1.0, 1e-5);
}

TEST(MultNccScores, RoundingNeverTakesABestScorePastOneOrMinusOne) {
    const IMGGRY image = roundingPastOneImage();
    const IMGGRY templ = cutOut(image, 0, 0, 3, 3);
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "signed");
        // The template pushes the score towards 1 and its negative towards -1; in absolute mode
        // the negative reaches the upper limit as well.
        for (const IMGGRY& t : {templ, inverted(templ)}) {
            Outputs out;
            zkMultNCC(image, stackOf({t}), out.best, out.number, absolute, false);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    // The limit is exact, with no tolerance, since a single rounding step past 1
                    // is what must not happen.
                    EXPECT_LE(std::fabs(out.best(i, j)), 1.0f) << "pixel (" << i << ", " << j << ")";
                }
        }
    }
}

// Plane numbers are 16-bit: 32,768 planes are the most that they number,
// the last as 32767.
TEST(MultNccPlaneNumbers, TheLastOf32768PlanesKeepsItsNumber) {
    IMGGRY image(1, 3);
    image(0, 0) = 10;
    image(0, 1) = 200;
    image(0, 2) = 30;
    // Planes of zeros have norm 0: they score NaN and never win.
    I3DGRY stack(32768, 1, 2);
    // The last plane is the pair (10, 200), the image's own first two pixels. A 1 x 2 template has
    // its anchor at (0, 0), so that pixel scores 1.
    stack(32767) = cutOut(image, 0, 0, 1, 2);
    ThrowErros throwing;
    Outputs out;
    zkMultNCC(image, stack, out.best, out.number, false, false);
    EXPECT_NEAR(out.best(0, 0), 1.0, 1e-5);
    EXPECT_EQ(out.number(0, 0), 32767);
}

TEST_F(MultNcc, EveryCallStartsFromFreshOutputsOfTheImageSize) {
    const IMGGRY cut = cutOut(image, 3, 3, 5, 5);
    const IMGGRY poor = randomGrey(5, 5, rng);
    // The reference is taken from zkNCC directly and so owes nothing to the outputs that the two
    // calls below share.
    const IMGFLT poor_scores = zkNCC(image, poor, false);

    Outputs out;
    zkMultNCC(image, stackOf({cut}), out.best, out.number, false, false);
    expectSize(out, image.rows(), image.cols());
    // The 5 x 5 cut-out at (3, 3) has its anchor at (2, 2), hence pixel (5, 5).
    EXPECT_NEAR(out.best(5, 5), 1.0, 1e-5);

    // Same outputs again, now of the right size: the first call's scores must go.
    out.number.fill(9);
    // The first call left the numbers at 0, so without the refill with 9 a missing reset would go
    // unseen. For the scores, the 1 left at (5, 5) plays that part.
    zkMultNCC(image, stackOf({poor}), out.best, out.number, false, false);
    EXPECT_TRUE(scoresMatch(
        out.best, image.rows(), image.cols(), [&](int i, int j) { return poor_scores(i, j); }, kTolerance));
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) ASSERT_EQ(out.number(i, j), 0) << "pixel (" << i << ", " << j << ")";
}

// Five planes: a random one, a cut-out, the negative of a cut-out, a flat
// one and one with zero pixels. The reference keeps the strictly greatest
// score of the per-plane zkNCC results, the lowest plane among equals.
TEST_F(MultNcc, EachPixelKeepsTheBestPlane) {
    const int tr = 6, tc = 7;
    const std::vector<IMGGRY> planes = {randomGrey(tr, tc, rng), cutOut(image, 2, 4, tr, tc),
                                        inverted(cutOut(image, 12, 20, tr, tc)), constantGrey(tr, tc, 31),
                                        withHoles(randomGrey(tr, tc, rng), rng)};
    const I3DGRY stack = stackOf(planes);
    for (bool absolute : {false, true})
        for (bool mask : {false, true}) {
            SCOPED_TRACE(std::string(absolute ? "absolute" : "signed") + (mask ? ", mask" : ", plain"));
            std::vector<IMGFLT> per_plane;
            // The mask flag must be the one given to zkMultNCC below, as it changes which template
            // pixels count.
            for (const IMGGRY& p : planes) per_plane.push_back(zkNCC(image, p, mask));

            IMGFLT expected(image.rows(), image.cols());
            IMGSHT expected_number(image.rows(), image.cols());
            IMGFLT margin(image.rows(), image.cols());
            for (int i = 0; i < image.rows(); ++i)
                for (int j = 0; j < image.cols(); ++j) {
                    // The runner-up is tracked beside the best so that the check of the numbers
                    // can leave out near ties.
                    float best = kMinusInf, second = kMinusInf;
                    int number = -1;
                    for (size_t k = 0; k < planes.size(); ++k) {
                        float s = per_plane[k](i, j);
                        if (absolute) s = std::fabs(s);
                        // A NaN from the flat plane fails both comparisons and changes nothing.
                        // The strict test keeps the lower plane among equals: with 0.4, 0.7, 0.7
                        // plane 1 stays, and the second 0.7 becomes the runner-up.
                        if (s > best) {
                            second = best;
                            best = s;
                            number = static_cast<int>(k);
                        } else if (s > second) {
                            second = s;
                        }
                    }
                    expected(i, j) = best;
                    expected_number(i, j) = static_cast<int16_t>(number);
                    // In flat image windows the planes that have a score tie at 0, which makes the
                    // margin 0.
                    margin(i, j) = best - second;
                }

            Outputs out;
            zkMultNCC(image, stack, out.best, out.number, absolute, mask);
            EXPECT_TRUE(scoresMatch(
                out.best, image.rows(), image.cols(), [&](int i, int j) { return expected(i, j); }, kTolerance));
            ASSERT_EQ(out.number.rows(), image.rows());
            ASSERT_EQ(out.number.cols(), image.cols());
            // Both sides round differently, so a near tie may fall to another plane. Numbers are
            // compared only where the lead exceeds 1e-4, ten times the score tolerance.
            for (int i = 0; i < image.rows(); ++i)
                for (int j = 0; j < image.cols(); ++j)
                    if (margin(i, j) > 1e-4f) {
                        ASSERT_EQ(out.number(i, j), expected_number(i, j)) << "pixel (" << i << ", " << j << ")";
                    }
            // The anchor of a 6 x 7 plane is (2, 3), added here to the corner the plane was cut
            // from.
            EXPECT_EQ(out.number(2 + 2, 4 + 3), 1);
            if (absolute) {
                // The negative of the cut-out scores near -1 at its own place, so it can win there
                // only when absolute values are compared.
                EXPECT_EQ(out.number(12 + 2, 20 + 3), 2);
            }
        }
}

// Each failing call runs under the default handler (Erro thrown) and under a
// handler that returns; both leave outputs of the image's size, best at
// -infinito.
TEST(MultNccErrors, InvalidStacksAndImagesReport) {
    // A stack of no planes is reported by the stack's own index check, so the message expected for
    // it does not name zkMultNCC.
    const char kNoPlane[] = "Erro I3DGRY::operator() - Indice invalido";
    const char kBadStack[] = "Erro zkMultNCC: pilha de modelos invalida";
    const char kNoImage[] = "Erro zkMultNCC: imagem vazia";
    std::mt19937 rng(22);
    const IMGGRY image = randomGrey(9, 11, rng);

    I3DGRY taller_plane(3, 4, 4);
    taller_plane(0) = randomGrey(4, 4, rng);
    // Resizing one plane leaves the stack with planes of unequal size. It is plane 1, so a check
    // of plane 0 alone would miss it.
    taller_plane(1).resize(5, 4);
    I3DGRY wider_plane(2, 4, 4);
    wider_plane(1).resize(4, 3);
    // This stack is valid, so the image cases that use it can fail on the image only.
    I3DGRY fine = stackOf({randomGrey(3, 3, rng)});

    struct Case {
        const char* name;
        const char* message;
        IMGGRY image;
        I3DGRY stack;
    };
    const Case cases[] = {
        {"default stack", kNoPlane, image, I3DGRY()},
        {"stack of no planes but a plane size", kNoPlane, image, I3DGRY(0, 3, 3)},
        {"a taller plane", kBadStack, image, taller_plane},
        {"a narrower plane", kBadStack, image, wider_plane},
        {"planes without pixels", kBadStack, image, I3DGRY(2, 0, 0)},
        {"planes without columns", kBadStack, image, I3DGRY(1, 3, 0)},
        {"more planes than 16-bit numbers hold", kBadStack, image, I3DGRY(32769, 3, 3)},
        {"empty image", kNoImage, IMGGRY(), fine},
        {"image without rows", kNoImage, IMGGRY(0, 6), fine},
        {"image without columns", kNoImage, IMGGRY(5, 0), fine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Outputs out;
            expectThrowsErro(c.message, [&] { zkMultNCC(c.image, c.stack, out.best, out.number, false, false); });
            // The size follows the image even when that is empty: a 0 x 6 image gives outputs of
            // no rows and 6 columns.
            expectSize(out, c.image.rows(), c.image.cols());
            expectAllMinusInfinity(out.best);
        }
        {
            RecordErros recording;
            // New junk outputs are needed here, as those of the first block already have the size
            // and values expected.
            Outputs out;
            zkMultNCC(c.image, c.stack, out.best, out.number, true, true);
            // Comparing the whole list also checks that a fault is reported once, with no second
            // message after the handler returns.
            EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
            expectSize(out, c.image.rows(), c.image.cols());
            expectAllMinusInfinity(out.best);
        }
    }
}

}  // namespace
