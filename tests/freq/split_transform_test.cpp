// Operands whose transform buffers pass the size where the transforms run
// in passes (row bands and column blocks over the pool, the products in
// bands): every entry point and mode of zkConv, and zkMultConv at thread
// counts that reach each of its orders, against direct sums in double at
// sampled points, the last rows and columns of each result among them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/thread_count.h"
#include "freq/freq_support.h"

namespace {

using namespace freqtest;

struct SplitCase {
    int ar, ac, br, bc;
    const char* name;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.ar << "x" << c.ac << " with " << c.br << "x" << c.bc; }

// cvGetOptimalDFTSize takes the full sizes to 288 x 288 and to 288 x 243:
// both past 256 x 256 elements with sides of 64 or more, the second with
// an odd width (one real column in the packed spectrum instead of two).
const SplitCase kCases[] = {
    {260, 250, 19, 24, "EvenTransformWidth"},  // full 278 x 273
    {270, 230, 19, 14, "OddTransformWidth"},   // full 288 x 243
};

// Rows (or columns) 0 ... n - 1 checked: the first and last three and every
// `step`-th between.
std::vector<int> sampled(int n, int step) {
    std::vector<int> picks;
    for (int i = 0; i < n; ++i)
        if (i < 3 || i >= n - 3 || i % step == 0) picks.push_back(i);
    return picks;
}

// Element (i, j) of the full convolution: the sum over (m, n) of
// a(m, n) * b(i - m, j - n), in double.
cd fullAt(const Array2& a, const Array2& b, int i, int j) {
    cd sum = 0;
    for (int p = std::max(0, i - a.rows + 1); p <= std::min(b.rows - 1, i); ++p)
        for (int q = std::max(0, j - a.cols + 1); q <= std::min(b.cols - 1, j); ++q)
            sum += a(i - p, j - q) * b(p, q);
    return sum;
}

// Where mode's element (0, 0) lies in the full result (B no larger than A).
void modeOrigin(char mode, const Array2& b, int& row0, int& col0) {
    row0 = mode == 'f' ? 0 : mode == 's' ? b.rows / 2 : b.rows - 1;
    col0 = mode == 'f' ? 0 : mode == 's' ? b.cols / 2 : b.cols - 1;
}

int modeRows(char mode, const Array2& a, const Array2& b) {
    return mode == 'f' ? a.rows + b.rows - 1 : mode == 's' ? a.rows : a.rows - b.rows + 1;
}

int modeCols(char mode, const Array2& a, const Array2& b) {
    return mode == 'f' ? a.cols + b.cols - 1 : mode == 's' ? a.cols : a.cols - b.cols + 1;
}

// The result's size, and its sampled elements within the tolerance of a
// single-precision transform convolution, naming the worst.
::testing::AssertionResult matchesDirectSums(const Array2& result, const Array2& a, const Array2& b, char mode) {
    if (result.rows != modeRows(mode, a, b) || result.cols != modeCols(mode, a, b)) {
        return ::testing::AssertionFailure() << "size " << result.rows << " x " << result.cols;
    }
    int row0 = 0, col0 = 0;
    modeOrigin(mode, b, row0, col0);
    const double tolerance = convTolerance(a, b);
    double worst = 0;
    int wi = 0, wj = 0;
    cd expected_worst;
    for (int i : sampled(result.rows, 7))
        for (int j : sampled(result.cols, 5)) {
            const cd expected = fullAt(a, b, row0 + i, col0 + j);
            const double d = std::abs(result(i, j) - expected);
            if (!(d <= worst)) {
                worst = d;
                wi = i;
                wj = j;
                expected_worst = expected;
            }
        }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "element (" << wi << ", " << wj << ") is " << result(wi, wj)
                                         << ", expected " << expected_worst << " (tolerance " << tolerance << ")";
}

class SplitTransforms : public ::testing::TestWithParam<SplitCase> {
protected:
    void SetUp() override {
        const SplitCase& c = GetParam();
        std::mt19937 rng(static_cast<unsigned>(c.ar * 7919 + c.bc));
        real_a_ = randomArray(c.ar, c.ac, false, rng);
        real_b_ = randomArray(c.br, c.bc, false, rng);
        complex_a_ = randomArray(c.ar, c.ac, true, rng);
        complex_b_ = randomArray(c.br, c.bc, true, rng);
    }

    Array2 real_a_, real_b_, complex_a_, complex_b_;
};

TEST_P(SplitTransforms, EveryEntryAndModeOfConvMatchesDirectSums) {
    // The bands run side by side; their values do not depend on it.
    const testcommon::ThreadCount threads(4);
    for (const char mode : {'f', 's', 'v'}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        OwnedMat ra = realMat(real_a_), rb = realMat(real_b_);
        OwnedMat real(zkConv(ra.get(), rb.get(), mode));
        ASSERT_TRUE(real);
        EXPECT_TRUE(matchesDirectSums(fromMat(real.get()), real_a_, real_b_, mode)) << "real matrices";

        OwnedMat ca = complexMat(complex_a_), cb = complexMat(complex_b_);
        OwnedMat complex(zkConv(ca.get(), cb.get(), mode));
        ASSERT_TRUE(complex);
        EXPECT_TRUE(matchesDirectSums(fromMat(complex.get()), complex_a_, complex_b_, mode)) << "complex matrices";

        EXPECT_TRUE(matchesDirectSums(fromImage(zkConv(toIMGFLT(real_a_), toIMGFLT(real_b_), mode)), real_a_,
                                      real_b_, mode))
            << "float images";
        EXPECT_TRUE(matchesDirectSums(fromImage(zkConv(toIMGCPX(complex_a_), toIMGCPX(complex_b_), mode)),
                                      complex_a_, complex_b_, mode))
            << "complex images";
    }
}

TEST_P(SplitTransforms, EveryKernelOfAStackMatchesDirectSumsInEachOrder) {
    const SplitCase& c = GetParam();
    std::mt19937 rng(static_cast<unsigned>(c.ac));
    std::vector<Array2> kernels{complex_b_, randomArray(c.br, c.bc, true, rng), randomArray(c.br, c.bc, true, rng)};
    I3DCPX stack(3, c.br, c.bc);
    for (int k = 0; k < 3; ++k) stack(k) = toIMGCPX(kernels[static_cast<size_t>(k)]);
    const IMGCPX image = toIMGCPX(complex_a_);
    // One thread: the planes in order, each transform in passes on it; two:
    // the planes shared out, a transform's passes inside its worker; four:
    // the planes in order, each transform's passes over the pool.
    for (const int thread_count : {1, 2, 4}) {
        const testcommon::ThreadCount threads(thread_count);
        for (const char mode : {'f', 's', 'v'}) {
            SCOPED_TRACE(::testing::Message() << thread_count << " threads, mode " << mode);
            I3DCPX results;
            zkMultConv(image, stack, results, mode);
            ASSERT_EQ(results.planes(), 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(matchesDirectSums(fromImage(results(k)), complex_a_, kernels[static_cast<size_t>(k)], mode))
                    << "plane " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SplitTransforms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
