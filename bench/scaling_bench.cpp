// How the operations scale with OpenCV's thread count: each one with N
// threads against itself with one thread, alternately in the same
// iterations (ratio = time with N threads / time with one).
#include <benchmark/benchmark.h>

#include <functional>
#include <opencv2/core.hpp>

#include "ocelo.h"
#include "pair_timer.h"
#include "common/random_images.h"

namespace {

// Times `run` with state.range(0) threads against `run` with one thread.
void againstOneThread(benchmark::State& state, const std::function<void()>& run) {
    // The thread count is global to OpenCV, so it is saved here and put back after the timing, or
    // the next benchmark would inherit the last value set.
    const int previous_threads = cv::getNumThreads();
    const int threads = static_cast<int>(state.range(0));
    bench::timePair(
        state,
        [&] {
            // Set on every run, not once before timing: the two sides alternate, so the other one
            // has just changed the count.
            cv::setNumThreads(threads);
            run();
        },
        [&] {
            cv::setNumThreads(1);
            run();
        });
    cv::setNumThreads(previous_threads);
}

I3DGRY greyStack(int planes, int t) { return testcommon::randomGreyStack(planes, t, t, 300); }

void NccScaling(benchmark::State& state) {
    IMGGRY image = testcommon::randomGrey(1024, 1024, 1);
    IMGGRY templ = testcommon::randomGrey(64, 64, 2);
    // The operands are built outside the lambda and stay out of the timing; DoNotOptimize keeps
    // the unused result from being dropped.
    againstOneThread(state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); });
}

void ConvSameScaling(benchmark::State& state) {
    IMGFLT image = testcommon::randomFloat(2048, 2048, 3, -1.0f, 1.0f);
    IMGFLT kernel = testcommon::randomFloat(15, 15, 4, -1.0f, 1.0f);
    againstOneThread(state, [&] { benchmark::DoNotOptimize(zkConv(image, kernel, 's')); });
}

void MultNccScaling(benchmark::State& state) {
    IMGGRY image = testcommon::randomGrey(512, 512, 5);
    I3DGRY stack = greyStack(16, 32);
    IMGFLT best;
    IMGSHT number;
    // Results go to images captured by reference, so both sides write into the same two objects.
    againstOneThread(state, [&] { zkMultNCC(image, stack, best, number, false, false); });
}

void MultConvScaling(benchmark::State& state) {
    IMGCPX image = testcommon::randomComplex(512, 512, 6, -1.0f, 1.0f);
    I3DCPX kernels = testcommon::randomComplexStack(32, 15, 15, 400, -1.0f, 1.0f);
    // Declared outside the lambda and shared by both sides; mode 's' sizes it to 32 planes of 512
    // x 512.
    I3DCPX results;
    againstOneThread(state, [&] { zkMultConv(image, kernels, results, 's'); });
}

void SpomfScaling(benchmark::State& state) {
    IMGCPX a = testcommon::randomComplex(1024, 1024, 7, -1.0f, 1.0f);
    IMGCPX b = testcommon::randomComplex(31, 31, 8, -1.0f, 1.0f);
    againstOneThread(state, [&] { benchmark::DoNotOptimize(zkSpomf(a, b, 's')); });
}

// There is no Arg(1), since every iteration already holds the one-thread run. Manual time is
// needed because one iteration covers both sides.
#define OCELO_SCALING(name)                \
    BENCHMARK(name)                        \
        ->Arg(2)                           \
        ->Arg(4)                           \
        ->Arg(8)                           \
        ->ArgNames({"threads"})            \
        ->UseManualTime()                  \
        ->Unit(benchmark::kMillisecond)

OCELO_SCALING(NccScaling);
OCELO_SCALING(ConvSameScaling);
OCELO_SCALING(MultNccScaling);
OCELO_SCALING(MultConvScaling);
OCELO_SCALING(SpomfScaling);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
