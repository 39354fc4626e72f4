// zkMultConv and zkMultConvV: one complex image against a stack of kernels,
// plane by plane the same as zkConv / zkConvV and the direct convolution,
// whatever the order of the kernels and whatever `results` held before.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "freq/freq_support.h"

namespace {

using namespace freqtest;

// The planes are drawn one after another from the same generator, so they differ from each other,
// and the caller's generator moves on. Zero planes draws nothing.
I3DCPX randomStack(int planes, int rows, int cols, std::mt19937& rng) {
    I3DCPX stack(planes, rows, cols);
    for (int k = 0; k < planes; ++k) stack(k) = toIMGCPX(randomArray(rows, cols, true, rng));
    return stack;
}

I3DCPX filledStack(int planes, int rows, int cols, std::complex<float> value) {
    I3DCPX stack(planes, rows, cols);
    stack.fill(value);
    return stack;
}

// The name becomes part of the generated test name, so it must be unique in the table and hold
// only letters, digits or underscores.
struct StackCase {
    int ar, ac, kr, kc;
    const char* name;
};

// GoogleTest finds this overload by argument lookup and prints the sizes when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const StackCase& c, std::ostream* os) {
    *os << c.ar << "x" << c.ac << " with " << c.kr << "x" << c.kc << " kernels";
}

// The 5 x 6 image with 8 x 9 kernels runs only 'f' and 's'. The others fit, so they cover 'v' too:
// 9 x 7 with 4 x 6 leaves a 6 x 2 window.
const StackCase kStackCases[] = {
    {32, 48, 5, 5, "OddKernels"},
    {9, 7, 4, 6, "EvenWideKernels"},
    {5, 6, 8, 9, "KernelsLargerThanImage"},
    {30, 1, 8, 1, "ColumnVectors"},
};

class MultConv : public ::testing::TestWithParam<StackCase> {
protected:
    // The plane-by-plane counterpart of zkMultConv in `mode`.
    static IMGCPX single(const IMGCPX& a, const IMGCPX& kernel, char mode) { return zkConv(a, kernel, mode); }

    // With valid_entry set, mode is not passed on, so callers must give 'v' for their expected
    // sizes to agree with the call.
    static void run(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results, char mode, bool valid_entry) {
        if (valid_entry) {
            zkMultConvV(a, kernels, results);
        } else {
            zkMultConv(a, kernels, results, mode);
        }
    }
};

TEST_P(MultConv, EveryPlaneMatchesSingleConvolution) {
    const StackCase& c = GetParam();
    // Seeding from the sizes gives each case the same data on every run; 32 x 48 with 5 x 5 seeds
    // with 5038.
    std::mt19937 rng(static_cast<unsigned>(c.ar * 131 + c.ac * 17 + c.kr * 5 + c.kc));
    const Array2 a_values = randomArray(c.ar, c.ac, true, rng);
    const IMGCPX a = toIMGCPX(a_values);
    const bool kernels_fit = c.ar >= c.kr && c.ac >= c.kc;

    for (int planes : {0, 1, 3}) {
        const I3DCPX kernels = randomStack(planes, c.kr, c.kc, rng);
        struct Entry {
            char mode;
            bool valid_entry;
        };
        // The last two entries ask for the same window through both functions, so they share one
        // set of expected values.
        for (Entry entry : {Entry{'f', false}, Entry{'s', false}, Entry{'v', false}, Entry{'v', true}}) {
            if (entry.mode == 'v' && !kernels_fit) continue;
            SCOPED_TRACE(::testing::Message() << planes << " planes, mode " << entry.mode
                                              << (entry.valid_entry ? " through zkMultConvV" : ""));
            // For a 9 x 7 image and 4 x 6 kernels these give 12 x 12 in 'f', 9 x 7 in 's' and 6 x
            // 2 in 'v'.
            const int rows = entry.mode == 'f' ? c.ar + c.kr - 1 : entry.mode == 's' ? c.ar : c.ar - c.kr + 1;
            const int cols = entry.mode == 'f' ? c.ac + c.kc - 1 : entry.mode == 's' ? c.ac : c.ac - c.kc + 1;

            // Earlier results of another size, and of the very size the call
            // gives (which resize keeps), are both replaced.
            I3DCPX other_size = filledStack(2, 3, 3, {9.0f, -9.0f});
            I3DCPX same_size = filledStack(planes, rows, cols, {9.0f, -9.0f});
            for (I3DCPX* results : {&other_size, &same_size}) {
                run(a, kernels, *results, entry.mode, entry.valid_entry);
                ASSERT_EQ(results->planes(), planes);
                // With no kernels only the plane count is required; the rows and columns of an
                // empty stack are left open.
                if (planes == 0) continue;
                EXPECT_EQ(results->rows(), rows);
                EXPECT_EQ(results->cols(), cols);
                for (int k = 0; k < planes; ++k) {
                    SCOPED_TRACE(::testing::Message() << "plane " << k);
                    // Reading the kernel back loses nothing, because randomArray already rounded
                    // its values to float.
                    const Array2 kernel = fromImage(kernels(k));
                    const double tol = convTolerance(a_values, kernel);
                    // Both branches cut the same window once the kernels fit; validWindow states
                    // the rule without the swap that modeWindow allows for a larger B.
                    const Array2 direct = entry.mode == 'v'
                                              ? validWindow(directFull(a_values, kernel), a_values, kernel)
                                              : modeWindow(directFull(a_values, kernel), entry.mode, c.ar, c.ac,
                                                           c.kr, c.kc);
                    EXPECT_TRUE(closeTo(fromImage((*results)(k)), direct, tol));
                    EXPECT_TRUE(closeTo(fromImage((*results)(k)), fromImage(single(a, kernels(k), entry.mode)), tol));
                }
            }
        }
    }
}

// Each kernel is transformed in a buffer that the previous kernel used, so
// any leftover of one kernel would show in another's plane.
TEST_P(MultConv, ResultsDoNotDependOnTheOrderOfTheKernels) {
    const StackCase& c = GetParam();
    std::mt19937 rng(99);
    const Array2 a_values = randomArray(c.ar, c.ac, true, rng);
    const IMGCPX a = toIMGCPX(a_values);
    const I3DCPX kernels = randomStack(3, c.kr, c.kc, rng);
    const int order[] = {2, 0, 1};
    I3DCPX permuted(3, c.kr, c.kc);
    // Plane k of the permuted stack is kernel order[k], so its result must match plane order[k] of
    // the first run. Kernel 2 moves from last to first, and kernel 0 now follows it instead of
    // starting on a fresh buffer.
    for (int k = 0; k < 3; ++k) permuted(k) = kernels(order[k]);

    for (char mode : {'f', 's', 'v'}) {
        if (mode == 'v' && (c.ar < c.kr || c.ac < c.kc)) continue;
        SCOPED_TRACE(std::string("mode ") + mode);
        I3DCPX results, permuted_results;
        zkMultConv(a, kernels, results, mode);
        zkMultConv(a, permuted, permuted_results, mode);
        ASSERT_EQ(permuted_results.planes(), 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(closeTo(fromImage(permuted_results(k)), fromImage(results(order[k])),
                                convTolerance(a_values, fromImage(kernels(order[k])))));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MultConv, ::testing::ValuesIn(kStackCases),
                         [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST(MultConvSizes, ThreeFiveByFiveKernelsOnA32By48Image) {
    std::mt19937 rng(3);
    const IMGCPX a = toIMGCPX(randomArray(32, 48, true, rng));
    const I3DCPX kernels = randomStack(3, 5, 5, rng);
    // The sizes are written out as numbers, independent of the formulas in the parameterised test:
    // 32 + 5 - 1 = 36 and 48 + 5 - 1 = 52 for 'f', 32 - 5 + 1 = 28 and 48 - 5 + 1 = 44 for 'v'.
    const struct {
        char mode;
        int rows, cols;
    } expected[] = {{'f', 36, 52}, {'s', 32, 48}, {'v', 28, 44}};
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string("mode ") + e.mode);
        I3DCPX results;
        zkMultConv(a, kernels, results, e.mode);
        ASSERT_EQ(results.planes(), 3);
        EXPECT_EQ(results.rows(), e.rows);
        EXPECT_EQ(results.cols(), e.cols);
        for (int k = 0; k < 3; ++k) {
            // Planes can be resized one by one, as stackCall does, so each is measured as well as
            // the stack.
            EXPECT_EQ(results(k).rows(), e.rows);
            EXPECT_EQ(results(k).cols(), e.cols);
        }
    }
}

// A failed call leaves `results` exactly as it was.
FailingCall stackCall(const char* name, const char* message, int ar, int ac, bool bad_plane, char mode,
                      bool valid_entry) {
    // The fixed seed gives the throwing run and the recording run identical operands.
    return {name, message, [=] {
                std::mt19937 rng(11);
                const IMGCPX a = toIMGCPX(randomArray(ar, ac, true, rng));
                I3DCPX kernels = randomStack(3, 5, 5, rng);
                // Only the middle plane becomes 4 x 4, so a check that looked at the first or last
                // plane alone would miss it.
                if (bad_plane) kernels(1).resize(4, 4);
                // Two planes of 6 x 7 match no output size of the cases below, so resizing before
                // the checks would show as a change.
                I3DCPX results = filledStack(2, 6, 7, {1.5f, -2.5f});
                const I3DCPX before = results;
                if (valid_entry) {
                    zkMultConvV(a, kernels, results);
                } else {
                    zkMultConv(a, kernels, results, mode);
                }
                // Reached only when the handler returns; a thrown Erro leaves the lambda earlier,
                // so unchanged results are verified in the recording run alone.
                return static_cast<bool>(samePixels(results, before));
            }};
}

TEST(MultConvErrors, ReportAndLeaveResultsUnchanged) {
    const char kBadMode[] = "Erro: Modo invalido";
    const char kSmaller[] = "Erro zkMultConvV: A menor que B";
    const char kBadStack[] = "Erro zkMultConv: pilha ou imagem invalida";
    // The 12 x 12 image holds both the 5 x 5 and the 4 x 4 planes, which leaves the odd plane as
    // the only fault in those rows. The empty images use 'f' and 's', because in 'v' they would
    // also be smaller than the kernels. The size text names zkMultConvV even when zkMultConv is
    // called with 'v'.
    const FailingCall calls[] = {
        stackCall("letter S", kBadMode, 12, 12, false, 'S', false),
        stackCall("letter x", kBadMode, 12, 12, false, 'x', false),
        stackCall("v, image shorter than the kernels", kSmaller, 4, 10, false, 'v', false),
        stackCall("valid entry, image narrower than the kernels", kSmaller, 10, 4, false, 'v', true),
        stackCall("f, one plane of another size", kBadStack, 12, 12, true, 'f', false),
        stackCall("s, one plane of another size", kBadStack, 12, 12, true, 's', false),
        stackCall("v, one plane of another size", kBadStack, 12, 12, true, 'v', false),
        stackCall("valid entry, one plane of another size", kBadStack, 12, 12, true, 'v', true),
        stackCall("f, empty image", kBadStack, 0, 0, false, 'f', false),
        stackCall("s, image without columns", kBadStack, 6, 0, false, 's', false),
    };
    for (const FailingCall& c : calls) expectFailsInBothErroModes(c);
}

}  // namespace
