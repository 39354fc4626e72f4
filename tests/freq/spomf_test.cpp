// zkSpomf, matrix and image forms, against a double-precision reference made
// with cv::dft: unit bins carrying the sum of the two phases, transformed
// back and cut to the window of the mode.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <ostream>
#include <vector>

#include "freq/freq_support.h"

namespace {

using namespace freqtest;

// Copies x into the top-left corner of a rows x cols array of zeros and transforms that in place,
// so x must fit within rows x cols. The forward transform is left unscaled, which does no harm
// because the caller uses the phases of the bins and drops their magnitudes.
cv::Mat paddedTransform(const Array2& x, int rows, int cols) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_64FC2);
    for (int i = 0; i < x.rows; ++i)
        for (int j = 0; j < x.cols; ++j) m.at<cv::Vec2d>(i, j) = cv::Vec2d(x(i, j).real(), x(i, j).imag());
    cv::dft(m, m);
    return m;
}

// The explicit test for zero also catches negative zeros, since -0.0 == 0.0; atan2 alone would
// give pi for (-0.0, 0.0).
double phase(const cv::Vec2d& bin) { return bin[0] == 0.0 && bin[1] == 0.0 ? 0.0 : std::atan2(bin[1], bin[0]); }

// Adds the phases of the two padded spectra bin by bin, inverts the result and cuts out the mode's
// window. Multiplying the transforms and discarding the magnitude would give the same angles, but
// a zero bin would then lose the other operand's phase.
Array2 spomfReference(const Array2& a, const Array2& b, char mode) {
    const int full_rows = a.rows + b.rows - 1;
    const int full_cols = a.cols + b.cols - 1;
    // The transform size is part of the answer here: with the magnitudes gone, the inverse is no
    // longer zero beyond the full size, so another padding would change the elements kept. For
    // 20x18 with 18x1 the full size is 37x18 and the transform 40x18.
    const int m = cv::getOptimalDFTSize(full_rows);
    const int n = cv::getOptimalDFTSize(full_cols);
    const cv::Mat fa = paddedTransform(a, m, n);
    const cv::Mat fb = paddedTransform(b, m, n);
    cv::Mat unit(m, n, CV_64FC2);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // The sum may leave the range -pi to pi; it needs no wrapping, as cosine and sine are
            // periodic.
            const double phi = phase(fa.at<cv::Vec2d>(i, j)) + phase(fb.at<cv::Vec2d>(i, j));
            unit.at<cv::Vec2d>(i, j) = cv::Vec2d(std::cos(phi), std::sin(phi));
        }
    cv::Mat back;
    // DFT_SCALE divides by m * n, which makes each element a mean of the bins and keeps its
    // magnitude at 1 or below.
    cv::dft(unit, back, cv::DFT_INVERSE | cv::DFT_SCALE);
    Array2 full(full_rows, full_cols);
    // Only the leading full_rows x full_cols block is kept; the rows and columns added to reach
    // the transform size are dropped.
    for (int i = 0; i < full_rows; ++i)
        for (int j = 0; j < full_cols; ++j) {
            const cv::Vec2d e = back.at<cv::Vec2d>(i, j);
            full(i, j) = cd(e[0], e[1]);
        }
    return modeWindow(full, mode, a.rows, a.cols, b.rows, b.cols);
}

// Every element is a mean of unit values, so an absolute tolerance serves.
constexpr double kTol = 1e-4;

// Sizes of A and B; the name becomes the suffix of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct SpomfCase {
    int ar, ac, br, bc;
    const char* name;
};

void PrintTo(const SpomfCase& c, std::ostream* os) { *os << c.ar << "x" << c.ac << " with " << c.br << "x" << c.bc; }

// B exceeds A in columns alone for 15x6 with 5x13, and in both directions for 6x7 with 11x12.
const SpomfCase kSpomfCases[] = {
    {9, 8, 3, 5, "KernelWiderThanTall"},
    {12, 10, 4, 6, "EvenSizes"},
    {20, 18, 18, 1, "OneColumnKernel"},
    {15, 6, 5, 13, "ImageTallerButNarrower"},
    {6, 7, 11, 12, "KernelLargerThanImage"},
    {30, 1, 8, 1, "ColumnVectors"},
};

class SpomfModes : public ::testing::TestWithParam<SpomfCase> {
protected:
    void SetUp() override {
        const SpomfCase& c = GetParam();
        // Seeding from the sizes repeats the same operands on each run; 9x8 with 3x5 gives 735.
        // Both operands draw from this one generator, so their order matters too.
        std::mt19937 rng(static_cast<unsigned>(c.ar * 53 + c.ac * 29 + c.br * 7 + c.bc));
        a_ = randomArray(c.ar, c.ac, true, rng);
        b_ = randomArray(c.br, c.bc, true, rng);
    }
    Array2 a_, b_;
};

TEST_P(SpomfModes, MatrixAndImageMatchReference) {
    // The same two matrices serve all three modes, so a call that altered its operands could show
    // up as a mismatch in a later mode.
    OwnedMat ma = complexMat(a_), mb = complexMat(b_);
    for (char mode : {'f', 's', 'v'}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const Array2 expected = spomfReference(a_, b_, mode);
        OwnedMat result(zkSpomf(ma.get(), mb.get(), mode));
        // Stops here on a null result, before the lines below dereference it.
        ASSERT_TRUE(result);
        EXPECT_EQ(CV_MAT_TYPE(result.get()->type), CV_32FC2);
        EXPECT_TRUE(closeTo(fromMat(result.get()), expected, kTol));
        EXPECT_TRUE(closeTo(fromImage(zkSpomf(toIMGCPX(a_), toIMGCPX(b_), mode)), expected, kTol));
    }
}

TEST_P(SpomfModes, PositiveScalingOfEitherOperandChangesNothing) {
    for (char mode : {'f', 's', 'v'}) {
        const Array2 expected = spomfReference(a_, b_, mode);
        // The factors must be positive: a negative one would turn every nonzero bin's phase by pi
        // and so negate the result.
        for (double factor : {0.01, 1000.0}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", factor " << factor);
            OwnedMat a = complexMat(a_), b = complexMat(b_);
            OwnedMat sa = complexMat(scaled(a_, factor)), sb = complexMat(scaled(b_, factor));
            OwnedMat scaled_a(zkSpomf(sa.get(), b.get(), mode));
            OwnedMat scaled_b(zkSpomf(a.get(), sb.get(), mode));
            ASSERT_TRUE(scaled_a);
            ASSERT_TRUE(scaled_b);
            EXPECT_TRUE(closeTo(fromMat(scaled_a.get()), expected, kTol));
            EXPECT_TRUE(closeTo(fromMat(scaled_b.get()), expected, kTol));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpomfModes, ::testing::ValuesIn(kSpomfCases),
                         [](const ::testing::TestParamInfo<SpomfCase>& info) { return std::string(info.param.name); });

// With B the unit impulse, every bin of the product has the magnitude of a
// and the phase of A's transform: the result is a / |a| at a's place.
TEST(SpomfImpulse, SingleElementGivesItsUnitValueInPlace) {
    Array2 b(1, 1);
    b(0, 0) = cd(1.0, 0.0);
    // The places include both extreme corners of the 7x9 array, where a shifted or wrapped result
    // would show. The value 3 - 4i has magnitude 5, so 0.6 - 0.8i is expected at (2, 5).
    const struct {
        int r, c;
        cd value;
    } impulses[] = {{0, 0, cd(2.0, 0.0)}, {2, 5, cd(3.0, -4.0)}, {6, 8, cd(-0.5, 0.5)}};
    OwnedMat mb = complexMat(b);
    for (const auto& impulse : impulses) {
        SCOPED_TRACE(::testing::Message() << "element at (" << impulse.r << ", " << impulse.c << ")");
        Array2 a(7, 9);
        a(impulse.r, impulse.c) = impulse.value;
        Array2 expected(7, 9);
        expected(impulse.r, impulse.c) = impulse.value / std::abs(impulse.value);
        OwnedMat ma = complexMat(a);
        OwnedMat result(zkSpomf(ma.get(), mb.get(), 'f'));
        ASSERT_TRUE(result);
        EXPECT_TRUE(closeTo(fromMat(result.get()), expected, kTol));
    }
}

// Every bin of an all-zero operand is zero and counts with phase 0, so the
// result is the other operand's phase alone.
TEST(SpomfZeroBins, ZeroOperandContributesPhaseZero) {
    std::mt19937 rng(5);
    const Array2 zero(6, 5);
    const Array2 b = randomArray(3, 4, true, rng);
    OwnedMat mz = complexMat(zero), mb = complexMat(b);
    for (char mode : {'f', 's', 'v'}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        OwnedMat result(zkSpomf(mz.get(), mb.get(), mode));
        ASSERT_TRUE(result);
        EXPECT_TRUE(closeTo(fromMat(result.get()), spomfReference(zero, b, mode), kTol));
    }
}

// The lambda captures by value because it runs after this function has returned; the matrices are
// built only when it is called.
FailingCall matrixSpomf(const char* name, const char* message, int ar, int ac, int ta, int br, int bc, int tb,
                        char mode) {
    return {name, message, [=] {
                OwnedMat a = onesMat(ar, ac, ta), b = onesMat(br, bc, tb);
                return isNull(zkSpomf(a.get(), b.get(), mode));
            }};
}

FailingCall imageSpomf(const char* name, const char* message, int ar, int ac, int br, int bc, char mode) {
    return {name, message, [=] {
                IMGCPX a(ar, ac), b(br, bc);
                a.fill({1.0f, 0.5f});
                b.fill({0.5f, 1.0f});
                return isEmptyImage(zkSpomf(a, b, mode));
            }};
}

// The case with both wrong types and the letter x pins the order of the checks: the type message
// must win over the mode message.
TEST(SpomfErrors, TypeThenModeThenEmptiness) {
    const char kBadType[] = "Erro zkSpomf: tipo de matriz invalido";
    const char kBadMode[] = "Erro: Modo invalido";
    const char kEmpty[] = "Erro zkSpomf: matriz vazia";
    // The image form words its bad-mode report differently from the matrix form, while both share
    // the text for an empty operand.
    const char kImageBadMode[] = "Erro: zkSpomf modo invalido";
    const int R = CV_32FC1, C = CV_32FC2;
    const FailingCall calls[] = {
        matrixSpomf("real matrices", kBadType, 5, 5, R, 2, 2, R, 'f'),
        matrixSpomf("real with complex", kBadType, 5, 5, R, 2, 2, C, 's'),
        matrixSpomf("complex with real", kBadType, 5, 5, C, 2, 2, R, 'v'),
        matrixSpomf("wrong types and letter report the type only", kBadType, 5, 5, R, 2, 2, R, 'x'),
        matrixSpomf("letter x", kBadMode, 5, 5, C, 2, 2, C, 'x'),
        matrixSpomf("letter F", kBadMode, 5, 5, C, 2, 2, C, 'F'),
        matrixSpomf("empty A", kEmpty, 0, 0, C, 2, 2, C, 'f'),
        matrixSpomf("B without columns", kEmpty, 5, 5, C, 2, 0, C, 'v'),
        imageSpomf("image, letter x", kImageBadMode, 5, 5, 2, 2, 'x'),
        imageSpomf("image, letter zero", kImageBadMode, 5, 5, 2, 2, '\0'),
        imageSpomf("image, empty B", kEmpty, 5, 5, 0, 0, 's'),
    };
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

}  // namespace
