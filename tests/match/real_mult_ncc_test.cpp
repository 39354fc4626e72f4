// zkMultNCC on float images: the best score and its plane, to the bit those
// of the float zkNCC of each plane (the same transforms and window sums),
// with one template and with enough to share out among workers; ties, the
// absolute flag, mask mode, planes of norm 0, the outputs' reset, the
// reports, and the grey form on 8-bit values.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "match/match_support.h"

namespace {

using namespace matchtest;

constexpr float kMinusInf = -std::numeric_limits<float>::infinity();

I3DFLT stackOf(const std::vector<IMGFLT>& planes) {
    I3DFLT stack(static_cast<int>(planes.size()), planes[0].rows(), planes[0].cols());
    for (size_t k = 0; k < planes.size(); ++k) stack(static_cast<int>(k)) = planes[k];
    return stack;
}

// Around the offset, the template's values turned upside down.
IMGFLT mirrored(const IMGFLT& templ, double offset) {
    IMGFLT out = templ;
    for (int k = 0; k < out.total(); ++k) out.data()[k] = static_cast<float>(2 * offset - templ.data()[k]);
    return out;
}

// The best of zkNCC over the planes, as the stack must keep it.
void bestOfSeparateCalls(const IMGFLT& image, const I3DFLT& stack, bool absolute, bool mask, IMGFLT& best,
                         IMGSHT& number) {
    bestOfSeparateScores(stack.planes(), image.rows(), image.cols(), absolute,
                         [&](int k) { return zkNCC(image, stack(k), mask); }, best, number);
}

class RealMultNcc : public ::testing::Test {
protected:
    void TearDown() override { cv::setNumThreads(default_threads_); }

    // Planes cut from the image, their mirrors, a repeated plane (ties) and
    // a flat plane (norm 0, never winning).
    I3DFLT stack(int planes) const {
        const int origins[][2] = {{4, 6}, {30, 20}, {4, 6}, {17, 40}, {33, 2}};
        std::vector<IMGFLT> list;
        for (int k = 0; k < planes; ++k) {
            const int* o = origins[k % 5];
            const IMGFLT cut = cutOut(image_, o[0], o[1], 7, 6);
            if (k == 3) {
                IMGFLT flat(7, 6);
                flat.fill(5.0e6f);
                list.push_back(flat);
            } else {
                list.push_back(k % 2 == 1 ? mirrored(cut, 5e6) : cut);
            }
        }
        return stackOf(list);
    }

    const IMGFLT image_ = lowContrastBlock(41, 53, 5e6, 2e4, 31);
    const int default_threads_ = cv::getNumThreads();
};

TEST_F(RealMultNcc, KeepsTheBestOfTheSeparateScoresToTheBit) {
    // One plane; a few (scored in order); more than the threads (shared out
    // among workers, each with its own best scores merged in order).
    for (const int planes : {1, 5, 12}) {
        for (const bool absolute : {false, true}) {
            for (const bool mask : {false, true}) {
                SCOPED_TRACE(std::to_string(planes) + " planes" + (absolute ? ", absolute" : "") +
                             (mask ? ", mask mode" : ""));
                cv::setNumThreads(4);
                const I3DFLT templates = stack(planes);
                IMGFLT best, expected_best;
                IMGSHT number, expected_number;
                zkMultNCC(image_, templates, best, number, absolute, mask);
                bestOfSeparateCalls(image_, templates, absolute, mask, expected_best, expected_number);
                ASSERT_EQ(best.rows(), image_.rows());
                ASSERT_EQ(number.cols(), image_.cols());
                for (int p = 0; p < best.total(); ++p) {
                    ASSERT_EQ(best.data()[p], expected_best.data()[p]) << "pixel " << p;
                    ASSERT_EQ(number.data()[p], expected_number.data()[p]) << "pixel " << p;
                }
            }
        }
    }
}

TEST_F(RealMultNcc, EachCutPlaneWinsAtItsAnchorAndItsMirrorWithTheAbsoluteFlag) {
    const I3DFLT templates = stack(5);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "signed");
        IMGFLT best;
        IMGSHT number;
        zkMultNCC(image_, templates, best, number, absolute, false);
        // Plane 0 and its repeat 2 cut at (4, 6): the lower number stays.
        EXPECT_NEAR(best(4 + 3, 6 + 2), 1.0, 1e-6);
        EXPECT_EQ(number(4 + 3, 6 + 2), 0);
        // Plane 1 is the mirror of the cut at (30, 20): it scores -1 there,
        // and wins only by its modulus.
        if (absolute) {
            EXPECT_NEAR(best(30 + 3, 20 + 2), 1.0, 1e-6);
            EXPECT_EQ(number(30 + 3, 20 + 2), 1);
        } else {
            EXPECT_LT(best(30 + 3, 20 + 2), 0.9f);
            EXPECT_NE(number(30 + 3, 20 + 2), 1);
        }
    }
}

TEST_F(RealMultNcc, PixelsWherePlanesOfNormZeroAloneScoreKeepMinusInfinity) {
    IMGFLT flat(5, 5);
    flat.fill(1.5f);
    const I3DFLT templates = stackOf({flat, flat, flat});
    IMGFLT best(3, 4);
    IMGSHT number(2, 2);
    number.fill(9);
    zkMultNCC(image_, templates, best, number, true, false);
    ASSERT_EQ(best.rows(), image_.rows());
    ASSERT_EQ(number.rows(), image_.rows());
    for (int p = 0; p < best.total(); ++p) {
        ASSERT_EQ(best.data()[p], kMinusInf) << "pixel " << p;
        ASSERT_EQ(number.data()[p], 0) << "pixel " << p;  // zeros after the change of size
    }
}

// On 8-bit values the float form keeps what the grey form keeps; the grey
// numerators come from single-precision transforms.
TEST(RealMultNccScores, KeepTheGreyFormsBestOnEightBitValues) {
    std::mt19937 rng(32);
    const IMGGRY image = randomGrey(38, 44, rng);
    I3DGRY grey(4, 6, 7);
    I3DFLT real(4, 6, 7);
    for (int k = 0; k < 4; ++k) {
        grey(k) = cutOut(image, 5 + 7 * k, 3 + 9 * k, 6, 7);
        real(k) = asFloat(grey(k));
    }
    IMGFLT grey_best, real_best;
    IMGSHT grey_number, real_number;
    zkMultNCC(image, grey, grey_best, grey_number, false, false);
    zkMultNCC(asFloat(image), real, real_best, real_number, false, false);
    EXPECT_TRUE(scoresMatch(
        real_best, image.rows(), image.cols(), [&](int i, int j) { return grey_best(i, j); }, 3e-5));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(real_number(5 + 7 * k + 2, 3 + 9 * k + 3), k);
}

TEST(RealMultNccErrors, InvalidStacksImagesAndValuesReport) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const IMGFLT image = lowContrastBlock(10, 12, 0.0, 1.0, 33);
    const IMGFLT plane = lowContrastBlock(3, 4, 0.0, 1.0, 34);
    I3DFLT sound(2, 3, 4);
    sound(0) = plane;
    sound(1) = plane;
    I3DFLT uneven = sound;
    uneven(1) = IMGFLT(3, 5);
    I3DFLT with_nan = sound;
    with_nan(1).data()[5] = nan;
    IMGFLT image_with_inf = image;
    image_with_inf.data()[17] = std::numeric_limits<float>::infinity();
    struct Case {
        const char* message;
        IMGFLT image;
        I3DFLT stack;
    };
    const Case cases[] = {
        {"Erro I3DFLT::operator() - Indice invalido", image, I3DFLT()},
        {"Erro zkMultNCC: pilha de modelos invalida", image, uneven},
        {"Erro zkMultNCC: imagem vazia", IMGFLT(0, 4), sound},
        {"Erro zkMultNCC: imagem com valor nao finito", image_with_inf, with_nan},
        {"Erro zkMultNCC: modelo com valor nao finito", image, with_nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        IMGFLT best;
        IMGSHT number;
        expectThrowsErro(c.message, [&] { zkMultNCC(c.image, c.stack, best, number, false, false); });
        RecordErros recording;
        zkMultNCC(c.image, c.stack, best, number, false, false);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
        // Reported after the outputs were reset to the image's size.
        EXPECT_EQ(best.rows(), c.image.rows());
        EXPECT_EQ(best.cols(), c.image.cols());
        for (int p = 0; p < best.total(); ++p) ASSERT_EQ(best.data()[p], kMinusInf);
    }
}

}  // namespace
