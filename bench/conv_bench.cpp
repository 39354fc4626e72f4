// Frequency-domain convolution against its peers: OpenCV's filter2D (for
// zkConv and for zkConvAuto), the bare transform calls that zkConv makes,
// zkConv's own valid mode, and separate calls for a kernel stack.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "ocelo.h"
#include "bare_transforms.h"
#include "common/cv_owners.h"
#include "common/random_images.h"
#include "pair_timer.h"

namespace {

using testcommon::OwnedMat;

cv::Mat asMat(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }

// zkConv(IMGFLT, IMGFLT, 's') against cv::filter2D with the flipped kernel,
// which gives the same window; filter2D picks direct or DFT filtering itself.
// Argument 2 is OpenCV's thread count (0: its default).
void SameModeVsFilter2D(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int kernel_size = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    if (state.range(2) > 0) cv::setNumThreads(static_cast<int>(state.range(2)));
    IMGFLT image = testcommon::randomFloat(size, size, 1, -1.0f, 1.0f);
    IMGFLT kernel = testcommon::randomFloat(kernel_size, kernel_size, 2, -1.0f, 1.0f);
    cv::Mat flipped;
    cv::flip(asMat(kernel), flipped, -1);
    cv::Mat filtered;
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkConv(image, kernel, 's')); },
        [&] {
            cv::filter2D(asMat(image), filtered, CV_32F, flipped, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
            benchmark::DoNotOptimize(filtered.data);
        });
    cv::setNumThreads(previous_threads);
}
BENCHMARK(SameModeVsFilter2D)
    ->ArgsProduct({{512, 1024, 2048}, {3, 15, 63}, {1, 0}})
    ->ArgNames({"size", "kernel", "cv_threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkConvAuto(IMGFLT, IMGFLT, 's') against cv::filter2D with the flipped
// kernel and a zero border, each making a new result per call (ours also
// copies its by-value image argument, as every caller does). Argument 2 is
// OpenCV's thread count for both.
void AutoVsFilter2D(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int kernel_size = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(2)));
    IMGFLT image = testcommon::randomFloat(size, size, 8, -1.0f, 1.0f);
    IMGFLT kernel = testcommon::randomFloat(kernel_size, kernel_size, 9, -1.0f, 1.0f);
    cv::Mat flipped;
    cv::flip(asMat(kernel), flipped, -1);
    // Argument 3: 1 moves a copy made outside the time into the call, as
    // ocelo.convolve does with the copy it makes of its array.
    const bool moved = state.range(3) != 0;
    IMGFLT taken;
    bench::timePairBothPrepared(
        state, [&] { if (moved) taken = image; },
        [&] { benchmark::DoNotOptimize(moved ? zkConvAuto(std::move(taken), kernel, 's') : zkConvAuto(image, kernel, 's')); },
        [] {},
        [&] {
            cv::Mat filtered;
            cv::filter2D(asMat(image), filtered, CV_32F, flipped, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
            benchmark::DoNotOptimize(filtered.data);
        });
    state.counters["direct"] = zkConvAutoDireta(size, size, kernel_size, kernel_size, 's') ? 1 : 0;
    cv::setNumThreads(previous_threads);
}
BENCHMARK(AutoVsFilter2D)
    ->ArgsProduct({{1024}, {3, 7, 15}, {8, 1}, {0, 1}})
    ->ArgNames({"size", "kernel", "threads", "moved"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkConv(IMGFLT, IMGFLT, 's') against only the transform calls it makes: two
// forward transforms with the non-zero-rows hints, the product and the
// inverse with its rows hint, on buffers of the same size. Refilling the bare
// buffers between runs is left out of the peer's time.
void SameModeOverhead(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int kernel_size = static_cast<int>(state.range(1));
    IMGFLT image = testcommon::randomFloat(size, size, 3, -1.0f, 1.0f);
    IMGFLT kernel = testcommon::randomFloat(kernel_size, kernel_size, 4, -1.0f, 1.0f);
    const bench::BareOperands operands(image, kernel);
    bench::timeAgainstBareCalls(state, operands, kernel_size / 2 + size, false,
                                [&] { benchmark::DoNotOptimize(zkConv(image, kernel, 's')); });
}
BENCHMARK(SameModeOverhead)
    ->Args({1024, 15})
    ->Args({512, 15})
    ->Args({2048, 15})
    ->ArgNames({"size", "kernel"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkConvV against the matrix entry's 'v' mode on the same operands: the gain
// of transforms sized by A alone.
void ValidVsFullTransforms(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int kernel_size = static_cast<int>(state.range(1));
    IMGFLT image = testcommon::randomFloat(size, size, 5, -1.0f, 1.0f);
    IMGFLT kernel = testcommon::randomFloat(kernel_size, kernel_size, 6, -1.0f, 1.0f);
    OwnedMat a(IMGFLT2zk(image)), b(IMGFLT2zk(kernel));
    bench::timePair(
        state,
        [&] {
            CvMat* c = zkConvV(a.get(), b.get());
            cvReleaseMat(&c);
        },
        [&] {
            CvMat* c = zkConv(a.get(), b.get(), 'v');
            cvReleaseMat(&c);
        });
}
BENCHMARK(ValidVsFullTransforms)
    ->ArgsProduct({{512, 1024}, {15, 63}})
    ->ArgNames({"size", "kernel"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkMultConv over a stack of complex kernels against one zkConv per kernel.
void StackVsSeparateCalls(benchmark::State& state) {
    const int planes = static_cast<int>(state.range(0));
    IMGCPX image = testcommon::randomComplex(512, 512, 7, -1.0f, 1.0f);
    I3DCPX kernels = testcommon::randomComplexStack(planes, 15, 15, 100, -1.0f, 1.0f);
    I3DCPX results;
    bench::timePair(
        state, [&] { zkMultConv(image, kernels, results, 's'); },
        [&] {
            for (int k = 0; k < planes; ++k) benchmark::DoNotOptimize(zkConv(image, kernels(k), 's'));
        });
}
BENCHMARK(StackVsSeparateCalls)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->ArgNames({"kernels"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
