// The direct convolution and the choice between it and the transforms:
// values against a double-precision sum within the rounding of a float sum,
// and against zkConv; the choice for small and large kernels; the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/random_images.h"
#include "freq/freq_support.h"
#include "ocelo/memory.h"

namespace {

using namespace freqtest;

Array2 absolute(const Array2& x) {
    Array2 y = x;
    for (cd& e : y.v) e = std::abs(e);
    return y;
}

Array2 fromImage(const IMGFLT& image) {
    Array2 x(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) x(i, j) = image(i, j);
    return x;
}

// A float sum of K products, in any order and with or without fused
// multiply-adds, lies within K * 2^-24 of the sum of the products'
// magnitudes (the classic bound for recursive summation, K terms), so each
// element is held to its own window's sum of |A| |B|.
::testing::AssertionResult withinFloatSum(const Array2& got, const Array2& exact, const Array2& magnitude, int terms) {
    if (got.rows != exact.rows || got.cols != exact.cols) {
        return ::testing::AssertionFailure() << "size " << got.rows << " x " << got.cols << ", expected " << exact.rows
                                             << " x " << exact.cols;
    }
    const double unit = std::ldexp(1.0, -24) * (terms + 1);
    for (int i = 0; i < got.rows; ++i)
        for (int j = 0; j < got.cols; ++j) {
            const double error = std::abs(got(i, j) - exact(i, j));
            const double bound = unit * magnitude(i, j).real() + 1e-30;
            if (!(error <= bound)) {
                return ::testing::AssertionFailure() << "element (" << i << ", " << j << ") is " << got(i, j).real()
                                                     << ", expected " << exact(i, j).real() << " (error " << error
                                                     << ", bound " << bound << ")";
            }
        }
    return ::testing::AssertionSuccess();
}

struct Shapes {
    int ar, ac, br, bc;
};

// Odd, even and one-sided kernels; a kernel as large as the image; images
// of one and two rows (one band of rows, and two); a kernel past filter2D's
// own switch to transforms (130 elements), which a band of rows must keep
// direct.
const Shapes kShapes[] = {{17, 23, 3, 3}, {32, 48, 4, 4}, {9, 9, 9, 9},  {12, 7, 1, 1},   {20, 31, 3, 8},
                          {40, 33, 7, 2}, {1, 30, 1, 5},  {2, 19, 2, 3}, {64, 70, 15, 15}, {50, 45, 12, 13}};

TEST(ConvDireta, EveryModeWithinAFloatSumOfTheExactConvolution) {
    std::mt19937 rng(11);
    for (const Shapes& s : kShapes) {
        const Array2 a = randomArray(s.ar, s.ac, false, rng), b = randomArray(s.br, s.bc, false, rng);
        const Array2 full = directFull(a, b), magnitude = directFull(absolute(a), absolute(b));
        for (char mode : {'f', 's', 'v'}) {
            SCOPED_TRACE(std::to_string(s.ar) + "x" + std::to_string(s.ac) + " by " + std::to_string(s.br) + "x" +
                         std::to_string(s.bc) + " mode " + mode);
            const IMGFLT got = zkConvDireta(toIMGFLT(a), toIMGFLT(b), mode);
            EXPECT_TRUE(withinFloatSum(fromImage(got), modeWindow(full, mode, s.ar, s.ac, s.br, s.bc),
                                       modeWindow(magnitude, mode, s.ar, s.ac, s.br, s.bc), s.br * s.bc));
            // The transforms give the same convolution, to their own rounding.
            const IMGFLT transformed = zkConv(toIMGFLT(a), toIMGFLT(b), mode);
            EXPECT_TRUE(closeTo(fromImage(got), fromImage(transformed), convTolerance(a, b)));
        }
    }
}

TEST(ConvDireta, LargeOffsetsKeepTheirRelativeAccuracy) {
    // Values near 1e4 with a kernel of mixed signs: the bound scales with
    // the operands' magnitudes, not with the (small) result.
    std::mt19937 rng(12);
    Array2 a = randomArray(30, 40, false, rng);
    for (cd& e : a.v) e = cd(static_cast<float>(1e4 + e.real()), 0.0);
    const Array2 b = randomArray(5, 5, false, rng);
    const Array2 full = directFull(a, b), magnitude = directFull(absolute(a), absolute(b));
    const IMGFLT got = zkConvDireta(toIMGFLT(a), toIMGFLT(b), 's');
    EXPECT_TRUE(withinFloatSum(fromImage(got), modeWindow(full, 's', 30, 40, 5, 5),
                               modeWindow(magnitude, 's', 30, 40, 5, 5), 25));
}

TEST(ConvAuto, SmallKernelsGoDirectAndLargeOnesToTheTransforms) {
    for (int k : {3, 7, 15}) {
        for (char mode : {'f', 's', 'v'}) EXPECT_TRUE(zkConvAutoDireta(1024, 1024, k, k, mode)) << k << mode;
    }
    EXPECT_FALSE(zkConvAutoDireta(1024, 1024, 101, 101, 's'));
    EXPECT_FALSE(zkConvAutoDireta(2048, 2048, 63, 63, 'f'));
    // Sizes and letters that the call refuses.
    EXPECT_FALSE(zkConvAutoDireta(1024, 1024, 3, 3, 'x'));
    EXPECT_FALSE(zkConvAutoDireta(0, 1024, 3, 3, 's'));
    EXPECT_FALSE(zkConvAutoDireta(2, 2, 3, 3, 'v'));
}

TEST(ConvAuto, GivesTheValuesOfTheMethodItChooses) {
    const IMGFLT image = testcommon::randomFloat(200, 190, 21, -1.0f, 1.0f);
    for (int k : {3, 4, 9, 75}) {
        const IMGFLT kernel = testcommon::randomFloat(k, k, 22, -1.0f, 1.0f);
        for (char mode : {'f', 's', 'v'}) {
            SCOPED_TRACE(std::to_string(k) + " " + mode);
            const bool direct = zkConvAutoDireta(200, 190, k, k, mode);
            const IMGFLT expected = direct ? zkConvDireta(image, kernel, mode) : zkConv(image, kernel, mode);
            EXPECT_TRUE(samePixels(zkConvAuto(image, kernel, mode), expected));
            const uint64_t need = direct ? zkMemoriaConvDireta(200, 190, k, k, mode)
                                         : zkMemoriaConv(200, 190, k, k, mode, false);
            EXPECT_EQ(need, zkMemoriaConvAuto(200, 190, k, k, mode, false));
        }
    }
    EXPECT_FALSE(zkConvAutoDireta(200, 190, 75, 75, 'f'));
    EXPECT_TRUE(zkConvAutoDireta(200, 190, 3, 3, 'f'));
}

TEST(ConvAuto, ComplexImagesTakeTheTransforms) {
    const IMGCPX image = testcommon::randomComplex(60, 50, 23, -1.0f, 1.0f);
    const IMGCPX kernel = testcommon::randomComplex(3, 3, 24, -1.0f, 1.0f);
    for (char mode : {'f', 's', 'v'}) {
        EXPECT_TRUE(samePixels(zkConvAuto(image, kernel, mode), zkConv(image, kernel, mode))) << mode;
        EXPECT_EQ(zkMemoriaConv(60, 50, 3, 3, mode, true), zkMemoriaConvAuto(60, 50, 3, 3, mode, true));
    }
}

template <IMGFLT (*Convolve)(IMGFLT, IMGFLT, char)>
FailingCall floatCall(const char* name, const char* message, int ar, int ac, int br, int bc, char mode) {
    return {name, message, [=] {
                IMGFLT a(ar, ac), b(br, bc);
                a.fill(1.0f);
                b.fill(1.0f);
                return isEmptyImage(Convolve(a, b, mode));
            }};
}

// The messages, and their order, of zkConv on images (conv_errors_test).
TEST(ConvAutoErrors, TheReportsOfZkConv) {
    const char kSmaller[] = "Erro zkConvV: A menor que B";
    const char kBadMode[] = "Erro: zkConv modo invalido";
    const char kEmpty[] = "Erro zkConv: matriz vazia";
    const FailingCall calls[] = {
        floatCall<zkConvAuto>("auto, B taller", kSmaller, 3, 8, 4, 2, 'v'),
        floatCall<zkConvAuto>("auto, B wider", kSmaller, 8, 3, 2, 4, 'v'),
        floatCall<zkConvAuto>("auto, letter F", kBadMode, 5, 5, 2, 2, 'F'),
        floatCall<zkConvAuto>("auto, letter zero", kBadMode, 5, 5, 2, 2, '\0'),
        floatCall<zkConvAuto>("auto, empty A", kEmpty, 0, 0, 2, 2, 'f'),
        floatCall<zkConvAuto>("auto, B without rows", kEmpty, 4, 4, 0, 3, 's'),
        floatCall<zkConvAuto>("auto, empty B in valid", kEmpty, 4, 4, 0, 0, 'v'),
        floatCall<zkConvDireta>("direct, B taller", kSmaller, 3, 8, 4, 2, 'v'),
        floatCall<zkConvDireta>("direct, letter x", kBadMode, 5, 5, 2, 2, 'x'),
        floatCall<zkConvDireta>("direct, empty A", kEmpty, 0, 4, 2, 2, 's'),
        floatCall<zkConvDireta>("direct, empty B", kEmpty, 4, 4, 0, 0, 'f'),
    };
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

}  // namespace
