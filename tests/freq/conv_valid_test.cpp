// zkConvV: the window where B lies wholly inside A, computed with transforms
// sized by A alone, against the direct convolution and against zkConv 'v'.
#include <gtest/gtest.h>

#include <ostream>

#include "freq/freq_support.h"

namespace {

using namespace freqtest;

struct ValidCase {
    int ar, ac, br, bc;
    const char* name;
};

void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.ar << "x" << c.ac << " with " << c.br << "x" << c.bc; }

// A's own size decides the transform: 37 x 11 pads to 40 x 12, 16 x 15 does
// not pad, and a kernel nearly as large as A leaves the least room for the
// circular wrap.
const ValidCase kValidCases[] = {
    {9, 8, 3, 5, "KernelWiderThanTall"},
    {12, 10, 4, 6, "EvenSizes"},
    {16, 15, 14, 13, "KernelNearlyAsLargeAsImage"},
    {37, 11, 30, 9, "PaddedImage"},
    {20, 18, 18, 1, "OneColumnKernel"},
    {30, 40, 8, 25, "WideKernel"},
    {7, 6, 7, 6, "EqualSizes"},
    {7, 6, 1, 1, "OneByOneKernel"},
    {1, 30, 1, 8, "RowVectors"},
    {30, 1, 8, 1, "ColumnVectors"},
};

class ConvValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ConvValid, MatchesDirectSumAndMatrixValidMode) {
    const ValidCase& c = GetParam();
    std::mt19937 rng(static_cast<unsigned>(c.ar * 7919 + c.ac * 104729 + c.br * 31 + c.bc));
    for (int type : {CV_32FC1, CV_32FC2}) {
        SCOPED_TRACE(type == CV_32FC1 ? "real" : "complex");
        const Array2 a = randomArray(c.ar, c.ac, type == CV_32FC2, rng);
        const Array2 b = randomArray(c.br, c.bc, type == CV_32FC2, rng);
        const Array2 expected = validWindow(directFull(a, b), a, b);
        ASSERT_EQ(expected.rows, c.ar - c.br + 1);
        ASSERT_EQ(expected.cols, c.ac - c.bc + 1);
        OwnedMat ma = toMat(a, type), mb = toMat(b, type);

        OwnedMat valid(zkConvV(ma.get(), mb.get()));
        ASSERT_TRUE(valid);
        EXPECT_EQ(CV_MAT_TYPE(valid.get()->type), type);
        EXPECT_TRUE(closeTo(fromMat(valid.get()), expected, convTolerance(a, b)));

        OwnedMat matrix_valid(zkConv(ma.get(), mb.get(), 'v'));
        ASSERT_TRUE(matrix_valid);
        EXPECT_TRUE(closeTo(fromMat(matrix_valid.get()), fromMat(valid.get()), convTolerance(a, b)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConvValid, ::testing::ValuesIn(kValidCases),
                         [](const ::testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

}  // namespace
