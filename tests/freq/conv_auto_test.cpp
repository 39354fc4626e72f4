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
#include "ocelo/mat.h"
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

// A CV_32FC1 header over rows x cols of `block`, starting at (top, left):
// a row step larger than a row, as a view into a caller's larger buffer.
CvMat viewInto(cv::Mat& block, int top, int left, int rows, int cols) {
    CvMat header;
    cvInitMatHeader(&header, rows, cols, CV_32FC1, block.ptr<float>(top) + left, static_cast<int>(block.step));
    return header;
}

// A header over the whole of `m`, of its type.
CvMat headerOver(cv::Mat& m) {
    CvMat header;
    cvInitMatHeader(&header, m.rows, m.cols, m.type(), m.data, static_cast<int>(m.step));
    return header;
}

constexpr float kGuard = -7.5f;

// Every element of `block` outside the window at (top, left) still holds
// the guard value.
bool guardIntact(const cv::Mat& block, int top, int left, int rows, int cols) {
    for (int i = 0; i < block.rows; ++i)
        for (int j = 0; j < block.cols; ++j) {
            const bool inside = i >= top && i < top + rows && j >= left && j < left + cols;
            if (!inside && block.at<float>(i, j) != kGuard) return false;
        }
    return true;
}

CvMat headerOf(IMGFLT& image) { return cvMat(image.rows(), image.cols(), CV_32FC1, image.data()); }

cv::Mat asMat(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }

// The matrix form reads strided views and writes a strided view in place,
// with the image form's values to the bit and nothing written around it.
TEST(ConvDiretaMatrix, WritesTheImageFormsValuesIntoTheCallersView) {
    std::mt19937 rng(31);
    for (const Shapes& s : kShapes) {
        const Array2 a = randomArray(s.ar, s.ac, false, rng), b = randomArray(s.br, s.bc, false, rng);
        IMGFLT image_a = toIMGFLT(a), image_b = toIMGFLT(b);
        cv::Mat held_a(s.ar + 3, s.ac + 5, CV_32FC1, cv::Scalar(kGuard));
        asMat(image_a).copyTo(held_a(cv::Rect(2, 1, s.ac, s.ar)));
        const CvMat ma = viewInto(held_a, 1, 2, s.ar, s.ac);
        const CvMat mb = headerOf(image_b);
        for (char mode : {'f', 's', 'v'}) {
            SCOPED_TRACE(std::to_string(s.ar) + "x" + std::to_string(s.ac) + " by " + std::to_string(s.br) + "x" +
                         std::to_string(s.bc) + " mode " + mode);
            const IMGFLT expected = zkConvDireta(image_a, image_b, mode);
            cv::Mat held_c(expected.rows() + 4, expected.cols() + 6, CV_32FC1, cv::Scalar(kGuard));
            CvMat mc = viewInto(held_c, 3, 1, expected.rows(), expected.cols());
            ASSERT_TRUE(zkConvDireta(&ma, &mb, mode, &mc));
            IMGFLT got;
            zk2IMGFLT(held_c(cv::Rect(1, 3, expected.cols(), expected.rows())), got);
            EXPECT_TRUE(samePixels(got, expected));
            EXPECT_TRUE(guardIntact(held_c, 3, 1, expected.rows(), expected.cols()));
        }
    }
}

// The result is the caller's, so a limit that leaves room for the sums'
// scratch but not for a result as well refuses only the image form.
TEST(ConvDiretaMatrix, CountsOnlyItsScratchAgainstTheLimit) {
    IMGFLT a = testcommon::randomFloat(600, 700, 32, -1.0f, 1.0f), b = testcommon::randomFloat(5, 5, 33, -1.0f, 1.0f);
    IMGFLT c(600, 700);
    const CvMat ma = headerOf(a), mb = headerOf(b);
    CvMat mc = headerOf(c);
    const uint64_t whole = zkMemoriaConvDireta(600, 700, 5, 5, 's');
    zkDefineLimiteMemoria(whole - 600 * 700 * 4 / 2);
    {
        RecordErros recording;
        EXPECT_TRUE(zkConvDireta(&ma, &mb, 's', &mc));
        EXPECT_TRUE(isEmptyImage(zkConvDireta(a, b, 's')));
        EXPECT_EQ(RecordErros::messages().size(), 1u);
    }
    zkDefineLimiteMemoria(4096);
    {
        RecordErros recording;
        EXPECT_FALSE(zkConvDireta(&ma, &mb, 's', &mc));
        ASSERT_EQ(RecordErros::messages().size(), 1u);
        EXPECT_EQ(RecordErros::messages()[0].rfind("Erro zkConv: memoria", 0), 0u) << RecordErros::messages()[0];
    }
    zkDefineLimiteMemoria(0);
}

// The reports of the matrix form and their order; after any of them the
// result holds what it held before.
TEST(ConvDiretaMatrixErrors, ReportsAndLeavesTheResultUnwritten) {
    const char kType[] = "Erro zkConv: tipo de matriz invalido";
    const char kSmaller[] = "Erro zkConvV: A menor que B";
    const char kBadMode[] = "Erro: zkConv modo invalido";
    const char kEmpty[] = "Erro zkConv: matriz vazia";
    const char kResult[] = "Erro zkConvDireta: resultado de tamanho ou tipo invalido";
    const char kOverlap[] = "Erro zkConvDireta: resultado sobre um operando";
    cv::Mat block(20, 20, CV_32FC1, cv::Scalar(1.0f)), kernel(3, 3, CV_32FC1, cv::Scalar(1.0f));
    cv::Mat pairs(8, 8, CV_32FC2, cv::Scalar(1.0f, 0.0f)), bytes(3, 3, CV_8UC1, cv::Scalar(1));
    cv::Mat wide(8, 10, CV_32FC1), doubles(8, 8, CV_64FC1);
    CvMat a = viewInto(block, 0, 0, 8, 8), b = headerOver(kernel), a_pairs = headerOver(pairs);
    CvMat b_bytes = headerOver(bytes), c_wide = headerOver(wide), c_doubles = headerOver(doubles);
    CvMat empty = cvMat(0, 0, CV_32FC1, nullptr);
    // Results over A's own elements, and between A's rows (sharing no
    // element, but within A's span); and a kernel inside the result.
    CvMat c_on_a = viewInto(block, 2, 2, 8, 8), c_between_a = viewInto(block, 1, 8, 8, 8);
    CvMat b_in_c = viewInto(block, 12, 12, 3, 3), c_around_b = viewInto(block, 10, 10, 8, 8);
    struct Case {
        const char* name;
        const char* message;
        const CvMat* a;
        const CvMat* b;
        char mode;
        CvMat* c;
    };
    const Case cases[] = {
        {"A null", kType, nullptr, &b, 's', &c_wide},
        {"B null", kType, &a, nullptr, 's', &c_wide},
        {"A complex", kType, &a_pairs, &b, 's', &c_wide},
        {"B bytes, bad letter too", kType, &a, &b_bytes, 'x', &c_wide},
        {"letter x", kBadMode, &a, &b, 'x', &c_wide},
        {"valid, B larger", kSmaller, &b, &a, 'v', &c_wide},
        {"A empty", kEmpty, &empty, &b, 'f', &c_wide},
        {"result null", kResult, &a, &b, 's', nullptr},
        {"result of the full size in same", kResult, &a, &b, 's', &c_wide},
        {"result of doubles", kResult, &a, &b, 's', &c_doubles},
        {"result empty", kResult, &a, &b, 'v', &empty},
        {"result over A", kOverlap, &a, &b, 's', &c_on_a},
        {"result between A's rows", kOverlap, &a, &b, 's', &c_between_a},
        {"result around B", kOverlap, &a, &b_in_c, 's', &c_around_b},
    };
    for (const Case& c : cases) {
        expectFailsInBothErroModes({c.name, c.message, [&] {
                                        const cv::Mat before = block.clone(), wide_before = wide.clone();
                                        const bool done = zkConvDireta(c.a, c.b, c.mode, c.c);
                                        const bool unchanged = cv::norm(block, before, cv::NORM_INF) == 0 &&
                                                               cv::norm(wide, wide_before, cv::NORM_INF) == 0;
                                        return !done && unchanged;
                                    }});
    }
}

}  // namespace
