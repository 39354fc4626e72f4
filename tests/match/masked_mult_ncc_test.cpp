// zkMultNCCMascara, grey and float: the best score and its plane, to the bit
// those of zkNCCMascara on each plane, for one plane, a few and more than
// the threads, with and without the absolute flag, at 1, 2 and 8 threads;
// ties, planes of norm 0 under the mask, and the reports.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "match/match_support.h"

namespace {

using namespace matchtest;

constexpr float kMinusInf = -std::numeric_limits<float>::infinity();

// A disc: the corners left out.
IMGGRY discMask(int rows, int cols) {
    IMGGRY mask(rows, cols);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) {
            const double du = (u - (rows - 1) / 2.0) / rows, dv = (v - (cols - 1) / 2.0) / cols;
            mask(u, v) = du * du + dv * dv <= 0.25 ? 7 : 0;
        }
    return mask;
}

// Planes cut from the image, their negatives, a repeated cut (ties) and a
// plane constant under the mask (norm 0, never winning), with anything
// under the pixels that the mask leaves out.
template <class Image, class Stack>
Stack stackFrom(const Image& image, const IMGGRY& mask, int planes) {
    const int origins[][2] = {{4, 6}, {30, 20}, {4, 6}, {17, 40}, {33, 2}};
    Stack stack(planes, mask.rows(), mask.cols());
    for (int k = 0; k < planes; ++k) {
        const int* o = origins[k % 5];
        Image plane = cutOut(image, o[0], o[1], mask.rows(), mask.cols());
        for (int p = 0; p < plane.total(); ++p) {
            if (k % 5 == 1) plane.data()[p] = 255 - plane.data()[p];
            if (k % 5 == 3 && mask.data()[p] != 0) plane.data()[p] = 200;
            if (mask.data()[p] == 0) plane.data()[p] = static_cast<decltype(plane.data()[0] + 0)>((p * 37 + k) % 256);
        }
        stack(k) = plane;
    }
    return stack;
}

// The best of zkNCCMascara over the planes, as the stack must keep it.
template <class Image, class Stack>
void bestOfSeparateCalls(const Image& image, const Stack& stack, const IMGGRY& mask, bool absolute, IMGFLT& best,
                         IMGSHT& number) {
    bestOfSeparateScores(stack.planes(), image.rows(), image.cols(), absolute,
                         [&](int k) { return zkNCCMascara(image, stack(k), mask); }, best, number);
}

class MaskedMultNcc : public ::testing::Test {
protected:
    void TearDown() override { cv::setNumThreads(default_threads_); }

    template <class Image, class Stack>
    void expectSeparateBests(const Image& image) {
        const IMGGRY mask = discMask(8, 7);
        for (const int planes : {1, 5, 12}) {
            const Stack stack = stackFrom<Image, Stack>(image, mask, planes);
            for (const bool absolute : {false, true}) {
                IMGFLT expected_best;
                IMGSHT expected_number;
                bestOfSeparateCalls(image, stack, mask, absolute, expected_best, expected_number);
                for (const int threads : {1, 2, 8}) {
                    SCOPED_TRACE(std::to_string(planes) + " planes, " + std::to_string(threads) + " threads" +
                                 (absolute ? ", absolute" : ""));
                    cv::setNumThreads(threads);
                    IMGFLT best;
                    IMGSHT number;
                    zkMultNCCMascara(image, stack, mask, best, number, absolute);
                    ASSERT_EQ(best.rows(), image.rows());
                    ASSERT_EQ(number.cols(), image.cols());
                    for (int p = 0; p < best.total(); ++p) {
                        ASSERT_EQ(best.data()[p], expected_best.data()[p]) << "pixel " << p;
                        ASSERT_EQ(number.data()[p], expected_number.data()[p]) << "pixel " << p;
                    }
                }
            }
        }
    }

    const int default_threads_ = cv::getNumThreads();
};

TEST_F(MaskedMultNcc, GreyStacksKeepTheBestOfTheSeparateScoresToTheBit) {
    expectSeparateBests<IMGGRY, I3DGRY>(randomGrey(41, 53, 61));
}

TEST_F(MaskedMultNcc, FloatStacksKeepTheBestOfTheSeparateScoresToTheBit) {
    IMGFLT image = asFloat(randomGrey(41, 53, 62));
    // Far from 0: the float form's reference and grid at work.
    for (int p = 0; p < image.total(); ++p) image.data()[p] = 5e6f + 64.0f * image.data()[p];
    expectSeparateBests<IMGFLT, I3DFLT>(image);
}

TEST_F(MaskedMultNcc, EachCutPlaneWinsWhereItWasCutAndTiesGoToTheLowerPlane) {
    const IMGGRY image = randomGrey(41, 53, 63);
    const IMGGRY mask = discMask(8, 7);
    const I3DGRY stack = stackFrom<IMGGRY, I3DGRY>(image, mask, 5);
    IMGFLT best;
    IMGSHT number;
    zkMultNCCMascara(image, stack, mask, best, number, false);
    const int ar = anchorRow(stack(0)), ac = anchorCol(stack(0));
    // Planes 0 and 2 are the same cut: the lower one keeps the place.
    EXPECT_EQ(number(4 + ar, 6 + ac), 0);
    EXPECT_FLOAT_EQ(best(4 + ar, 6 + ac), 1.0f);
    EXPECT_EQ(number(33 + ar, 2 + ac), 4);
    // The negative scores -1 where it was cut, and wins there by modulus.
    zkMultNCCMascara(image, stack, mask, best, number, true);
    EXPECT_EQ(number(30 + ar, 20 + ac), 1);
    EXPECT_FLOAT_EQ(best(30 + ar, 20 + ac), 1.0f);
}

TEST(MaskedMultNccErrors, EachIsReportedAfterTheOutputsReset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const IMGFLT image = lowContrastBlock(10, 12, 0.0, 1.0, 64);
    const IMGGRY mask = discMask(3, 4);
    I3DFLT sound(2, 3, 4);
    sound(0) = lowContrastBlock(3, 4, 0.0, 1.0, 65);
    sound(1) = sound(0);
    I3DFLT uneven = sound;
    uneven(1) = IMGFLT(3, 5);
    I3DFLT with_nan = sound;
    int counted = 0;
    while (mask.data()[counted] == 0) ++counted;
    with_nan(1).data()[counted] = nan;
    IMGFLT image_with_inf = image;
    image_with_inf.data()[17] = std::numeric_limits<float>::infinity();
    struct Case {
        const char* message;
        IMGFLT image;
        I3DFLT stack;
        IMGGRY mask;
    };
    const Case cases[] = {
        {"Erro I3DFLT::operator() - Indice invalido", image, I3DFLT(), mask},
        {"Erro zkMultNCCMascara: pilha de modelos invalida", image, uneven, mask},
        {"Erro zkMultNCCMascara: imagem vazia", IMGFLT(0, 4), sound, mask},
        {"Erro zkMultNCCMascara: mascara de tamanho diferente do modelo", image, sound, IMGGRY(4, 3)},
        {"Erro zkMultNCCMascara: imagem com valor nao finito", image_with_inf, with_nan, mask},
        {"Erro zkMultNCCMascara: modelo com valor nao finito", image, with_nan, mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        IMGFLT best;
        IMGSHT number;
        expectThrowsErro(c.message, [&] { zkMultNCCMascara(c.image, c.stack, c.mask, best, number, false); });
        RecordErros recording;
        zkMultNCCMascara(c.image, c.stack, c.mask, best, number, false);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(best.rows(), c.image.rows());
        EXPECT_EQ(best.cols(), c.image.cols());
        for (int p = 0; p < best.total(); ++p) ASSERT_EQ(best.data()[p], kMinusInf);
    }
    // The grey form checks the mask's size too.
    IMGFLT best;
    IMGSHT number;
    expectThrowsErro("Erro zkMultNCCMascara: mascara de tamanho diferente do modelo", [&] {
        zkMultNCCMascara(IMGGRY(6, 6), I3DGRY(1, 3, 3), IMGGRY(3, 2), best, number, false);
    });
}

}  // namespace
