// zkConv against a direct double-precision convolution, for every mode and
// every entry point: the matrix entry (real and complex) and the float and
// complex image forms.
#include <gtest/gtest.h>

#include <ostream>

#include "freq/freq_support.h"

namespace {

using namespace freqtest;

struct ConvCase {
    int ar, ac, br, bc;
    const char* name;
};

void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.ar << "x" << c.ac << " with " << c.br << "x" << c.bc; }

// Full sizes noted where the transform size matters: cvGetOptimalDFTSize
// pads 11, 37 and 97, and keeps 12, 15, 16, 18, 60 and 64.
const ConvCase kCases[] = {
    {1, 1, 1, 1, "OneByOneOperands"},
    {7, 6, 1, 1, "OneByOneKernel"},
    {1, 1, 6, 7, "OneByOneImage"},
    {9, 8, 3, 5, "KernelWiderThanTall"},           // full 11 x 12
    {12, 10, 4, 6, "EvenSizes"},                     // full 15 x 15
    {7, 9, 2, 2, "EvenKernel"},
    {20, 18, 18, 1, "OneColumnKernelOptimalWidth"},  // full 37 x 18
    {49, 12, 49, 5, "FullRowsPadded97"},             // full 97 x 16
    {30, 40, 8, 25, "FullColsExactly64"},            // full 37 x 64
    {40, 33, 21, 28, "FullExactly60By60"},
    {15, 6, 5, 13, "ImageTallerButNarrower"},
    {6, 7, 11, 12, "KernelLargerThanImage"},
    {1, 30, 1, 8, "RowVectors"},                     // full 1 x 37
    {30, 1, 8, 1, "ColumnVectors"},                  // full 37 x 1
};

const char kModes[] = {'f', 's', 'v'};

class ConvModes : public ::testing::TestWithParam<ConvCase> {
protected:
    void SetUp() override {
        const ConvCase& c = GetParam();
        std::mt19937 rng(static_cast<unsigned>(c.ar * 1000003 + c.ac * 10007 + c.br * 101 + c.bc));
        ar_ = randomArray(c.ar, c.ac, false, rng);
        br_ = randomArray(c.br, c.bc, false, rng);
        ac_ = randomArray(c.ar, c.ac, true, rng);
        bc_ = randomArray(c.br, c.bc, true, rng);
    }

    static Array2 expected(const Array2& a, const Array2& b, char mode) {
        return modeWindow(directFull(a, b), mode, a.rows, a.cols, b.rows, b.cols);
    }

    static bool imageValidApplies(const Array2& a, const Array2& b) { return a.rows >= b.rows && a.cols >= b.cols; }

    static void checkMatrixEntry(const Array2& a, const Array2& b, int type) {
        OwnedMat ma = toMat(a, type);
        OwnedMat mb = toMat(b, type);
        for (char mode : kModes) {
            SCOPED_TRACE(std::string("mode ") + mode);
            OwnedMat result(zkConv(ma.get(), mb.get(), mode));
            ASSERT_TRUE(result);
            EXPECT_EQ(CV_MAT_TYPE(result.get()->type), type);
            EXPECT_TRUE(closeTo(fromMat(result.get()), expected(a, b, mode), convTolerance(a, b)));
            if (mode == 'v') {
                // The matrix rule is the same window with the operands swapped.
                OwnedMat swapped(zkConv(mb.get(), ma.get(), mode));
                ASSERT_TRUE(swapped);
                EXPECT_TRUE(closeTo(fromMat(swapped.get()), expected(a, b, mode), convTolerance(a, b)));
            }
        }
    }

    Array2 ar_, br_, ac_, bc_;
};

TEST_P(ConvModes, RealMatrixMatchesDirectSum) { checkMatrixEntry(ar_, br_, CV_32FC1); }

TEST_P(ConvModes, ComplexMatrixMatchesDirectSum) { checkMatrixEntry(ac_, bc_, CV_32FC2); }

TEST_P(ConvModes, FloatImageMatchesDirectSum) {
    for (char mode : kModes) {
        if (mode == 'v' && !imageValidApplies(ar_, br_)) continue;
        SCOPED_TRACE(std::string("mode ") + mode);
        const IMGFLT result = zkConv(toIMGFLT(ar_), toIMGFLT(br_), mode);
        EXPECT_TRUE(closeTo(fromImage(result), expected(ar_, br_, mode), convTolerance(ar_, br_)));
    }
}

TEST_P(ConvModes, ComplexImageMatchesDirectSum) {
    for (char mode : kModes) {
        if (mode == 'v' && !imageValidApplies(ac_, bc_)) continue;
        SCOPED_TRACE(std::string("mode ") + mode);
        const IMGCPX result = zkConv(toIMGCPX(ac_), toIMGCPX(bc_), mode);
        EXPECT_TRUE(closeTo(fromImage(result), expected(ac_, bc_, mode), convTolerance(ac_, bc_)));
    }
}

// Real data held as complex with zero imaginary components goes through the
// complex transform; it must agree with the packed real path.
TEST_P(ConvModes, ComplexWithZeroImaginaryMatchesRealPath) {
    OwnedMat real_a = realMat(ar_), real_b = realMat(br_);
    OwnedMat cpx_a = complexMat(ar_), cpx_b = complexMat(br_);
    for (char mode : kModes) {
        SCOPED_TRACE(std::string("mode ") + mode);
        OwnedMat real_result(zkConv(real_a.get(), real_b.get(), mode));
        OwnedMat cpx_result(zkConv(cpx_a.get(), cpx_b.get(), mode));
        ASSERT_TRUE(real_result);
        ASSERT_TRUE(cpx_result);
        // fromMat of the real result has zero imaginary components, so this checks
        // the real values and that the imaginary components stay near zero.
        EXPECT_TRUE(closeTo(fromMat(cpx_result.get()), fromMat(real_result.get()), convTolerance(ar_, br_)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConvModes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConvCase>& info) { return std::string(info.param.name); });

// A 1 x 1 kernel holding b: every mode and entry point gives A * b, of A's size.
TEST(ConvOneByOneKernel, EveryModeGivesACopyOfATimesTheValue) {
    std::mt19937 rng(7);
    const Array2 a = randomArray(5, 8, true, rng);
    const Array2 a_real = randomArray(5, 8, false, rng);
    Array2 b(1, 1), b_real(1, 1);
    b(0, 0) = cd(-1.5, 0.25);
    b_real(0, 0) = cd(2.5, 0.0);
    const Array2 expected = scaled(a, b(0, 0));
    const Array2 expected_real = scaled(a_real, b_real(0, 0));
    const double tol = 1e-5;

    OwnedMat ma = complexMat(a), mb = complexMat(b), mar = realMat(a_real), mbr = realMat(b_real);
    for (char mode : kModes) {
        SCOPED_TRACE(std::string("mode ") + mode);
        OwnedMat cpx(zkConv(ma.get(), mb.get(), mode));
        OwnedMat real(zkConv(mar.get(), mbr.get(), mode));
        ASSERT_TRUE(cpx);
        ASSERT_TRUE(real);
        EXPECT_TRUE(closeTo(fromMat(cpx.get()), expected, tol));
        EXPECT_TRUE(closeTo(fromMat(real.get()), expected_real, tol));
        EXPECT_TRUE(closeTo(fromImage(zkConv(toIMGCPX(a), toIMGCPX(b), mode)), expected, tol));
        EXPECT_TRUE(closeTo(fromImage(zkConv(toIMGFLT(a_real), toIMGFLT(b_real), mode)), expected_real, tol));
    }
}

}  // namespace
