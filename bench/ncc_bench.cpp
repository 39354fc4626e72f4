// Normalised cross-correlation against its peers: the bare transform calls
// that zkNCC makes, OpenCV's matchTemplate, and separate calls for a stack.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include "ocelo.h"
#include "pair_timer.h"
#include "random_images.h"

namespace {

struct MatHolder {
    CvMat* matrix;
    explicit MatHolder(CvMat* m) : matrix(m) {}
    ~MatHolder() { cvReleaseMat(&matrix); }
};

cv::Mat asMat(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }

// zkNCC against the transform calls it must make: both forward transforms
// with their non-zero-rows hints, the product and the inverse with its rows
// hint, on buffers of the same size (refilled outside the peer's time).
void NccOverhead(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    IMGGRY image = bench::randomGrey(size, size, 11);
    IMGGRY templ = bench::randomGrey(t, t, 12);
    const int rows = cvGetOptimalDFTSize(size + t - 1);
    const int cols = rows;
    MatHolder pa(cvCreateMat(rows, cols, CV_32FC1)), pb(cvCreateMat(rows, cols, CV_32FC1));
    MatHolder pa0(cvCreateMat(rows, cols, CV_32FC1)), pb0(cvCreateMat(rows, cols, CV_32FC1));
    cvSetZero(pa0.matrix);
    cvSetZero(pb0.matrix);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) pa0.matrix->data.fl[i * cols + j] = image(i, j);
    for (int i = 0; i < t; ++i)
        for (int j = 0; j < t; ++j) pb0.matrix->data.fl[i * cols + j] = templ(i, j) / 255.0f;
    const size_t bytes = static_cast<size_t>(rows) * cols * sizeof(float);

    using clock = std::chrono::steady_clock;
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(zkNCC(image, templ, false));
        auto t1 = clock::now();
        std::memcpy(pa.matrix->data.ptr, pa0.matrix->data.ptr, bytes);
        std::memcpy(pb.matrix->data.ptr, pb0.matrix->data.ptr, bytes);
        auto t2 = clock::now();
        cvDFT(pa.matrix, pa.matrix, CV_DXT_FORWARD, size);
        cvDFT(pb.matrix, pb.matrix, CV_DXT_FORWARD, t);
        cvMulSpectrums(pa.matrix, pb.matrix, pa.matrix, 0);
        cvDFT(pa.matrix, pa.matrix, CV_DXT_INV_SCALE, t / 2 + size);
        auto t3 = clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t3 - t2).count();
        ours += a;
        peer += b;
        state.SetIterationTime(a + b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours / n;
    state.counters["peer_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(NccOverhead)->Args({1024, 64})->ArgNames({"size", "template"})->UseManualTime()->Unit(benchmark::kMillisecond);

// The same, with the peer creating and filling its two transform buffers at
// every call as zkNCC must (fresh memory is faulted in on first touch, which
// buffers kept from call to call do not pay).
void NccOverheadFreshBuffers(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    IMGGRY image = bench::randomGrey(size, size, 11);
    IMGGRY templ = bench::randomGrey(t, t, 12);
    const int rows = cvGetOptimalDFTSize(size + t - 1);
    const int cols = rows;
    MatHolder pa0(cvCreateMat(rows, cols, CV_32FC1)), pb0(cvCreateMat(rows, cols, CV_32FC1));
    cvSetZero(pa0.matrix);
    cvSetZero(pb0.matrix);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) pa0.matrix->data.fl[i * cols + j] = image(i, j);
    for (int i = 0; i < t; ++i)
        for (int j = 0; j < t; ++j) pb0.matrix->data.fl[i * cols + j] = templ(i, j) / 255.0f;
    const size_t bytes = static_cast<size_t>(rows) * cols * sizeof(float);
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); },
        [&] {
            MatHolder pa(cvCreateMat(rows, cols, CV_32FC1)), pb(cvCreateMat(rows, cols, CV_32FC1));
            std::memcpy(pa.matrix->data.ptr, pa0.matrix->data.ptr, bytes);
            std::memcpy(pb.matrix->data.ptr, pb0.matrix->data.ptr, bytes);
            cvDFT(pa.matrix, pa.matrix, CV_DXT_FORWARD, size);
            cvDFT(pb.matrix, pb.matrix, CV_DXT_FORWARD, t);
            cvMulSpectrums(pa.matrix, pb.matrix, pa.matrix, 0);
            cvDFT(pa.matrix, pa.matrix, CV_DXT_INV_SCALE, t / 2 + size);
        });
}
BENCHMARK(NccOverheadFreshBuffers)
    ->Args({1024, 64})
    ->ArgNames({"size", "template"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkNCC against cv::matchTemplate(TM_CCOEFF_NORMED). OpenCV tiles its
// transforms by template size and scores only where the template lies
// inside; this is a reference for users. Argument 2: OpenCV's threads (0:
// its default).
void NccVsMatchTemplate(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    if (state.range(2) > 0) cv::setNumThreads(static_cast<int>(state.range(2)));
    IMGGRY image = bench::randomGrey(size, size, 13);
    IMGGRY templ = bench::randomGrey(t, t, 14);
    cv::Mat scores;
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); },
        [&] {
            cv::matchTemplate(asMat(image), asMat(templ), scores, cv::TM_CCOEFF_NORMED);
            benchmark::DoNotOptimize(scores.data);
        });
    cv::setNumThreads(previous_threads);
}
BENCHMARK(NccVsMatchTemplate)
    ->ArgsProduct({{1024}, {16, 64, 128, 256}, {1, 0}})
    ->ArgNames({"size", "template", "cv_threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

I3DGRY templateStack(int planes, int t) {
    I3DGRY stack(planes, t, t);
    for (int k = 0; k < planes; ++k) stack(k) = bench::randomGrey(t, t, 200 + k);
    return stack;
}

// zkMultNCC with 16 templates against 16 zkNCC calls.
void StackVsSeparateNcc(benchmark::State& state) {
    IMGGRY image = bench::randomGrey(512, 512, 15);
    I3DGRY stack = templateStack(16, 32);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) benchmark::DoNotOptimize(zkNCC(image, stack(k), false));
        });
}
BENCHMARK(StackVsSeparateNcc)->UseManualTime()->Unit(benchmark::kMillisecond);

// zkMultNCC with 16 templates against 16 cv::matchTemplate calls (default threads).
void StackVsSeparateMatchTemplate(benchmark::State& state) {
    IMGGRY image = bench::randomGrey(512, 512, 16);
    I3DGRY stack = templateStack(16, 32);
    IMGFLT best;
    IMGSHT number;
    cv::Mat scores;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) {
                cv::matchTemplate(asMat(image), asMat(stack(k)), scores, cv::TM_CCOEFF_NORMED);
                benchmark::DoNotOptimize(scores.data);
            }
        });
}
BENCHMARK(StackVsSeparateMatchTemplate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
