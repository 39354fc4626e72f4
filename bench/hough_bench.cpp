// The circle transform against OpenCV's own circle detector on the same
// picture: a 1024 x 1024 image of overlapping discs whose Canny edges give
// about 20,000 voting pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "ocelo.h"
#include "pair_timer.h"

namespace {

constexpr int kSize = 1024;
constexpr int kDiscs = 150;
constexpr int kRmin = 10;
constexpr int kRmax = 60;
constexpr double kCannyHigh = 150.0;  // HoughCircles uses half of it as the low threshold
constexpr double kCentreVotes = 20.0;  // HoughCircles' accumulator threshold

cv::Mat discs() {
    std::mt19937 generator(17);
    std::uniform_int_distribution<int> centre(0, kSize - 1);
    std::uniform_int_distribution<int> radius(kRmin, kRmax);
    std::uniform_int_distribution<int> level(0, 255);
    cv::Mat picture(kSize, kSize, CV_8UC1, cv::Scalar(128));
    for (int k = 0; k < kDiscs; ++k) {
        const cv::Point at(centre(generator), centre(generator));
        const int r = radius(generator);
        cv::circle(picture, at, r, cv::Scalar(level(generator)), cv::FILLED, cv::LINE_8);
    }
    return picture;
}

IMGGRY toGrey(const cv::Mat& picture) {
    IMGGRY image(picture.rows, picture.cols);
    for (int i = 0; i < picture.rows; ++i)
        for (int j = 0; j < picture.cols; ++j) image(i, j) = picture.at<uint8_t>(i, j);
    return image;
}

int countSet(const IMGBIN& mask) {
    int set = 0;
    for (int i = 0; i < mask.rows(); ++i)
        for (int j = 0; j < mask.cols(); ++j) set += mask.get(i, j);
    return set;
}

// zkHouCir with radii 10 ... 60, step 1 and spread 1 on the Canny edges of
// the picture, against cv::HoughCircles (gradient method, same radii and the
// same Canny thresholds), which also runs its own Canny and finds the peaks.
// The mask is made once, outside the timing. votes_per_s counts one vote per
// edge pixel and radius, each covering 9 cells. Argument 0 is OpenCV's thread
// count (0: its default), which zkHouCir's votes use too.
void HoughVsHoughCircles(benchmark::State& state) {
    const int previous_threads = cv::getNumThreads();
    if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
    const cv::Mat picture = discs();
    const IMGGRY image = toGrey(picture);
    const IMGBIN edges = zkCanny(image, kCannyHigh / 2, kCannyHigh, 3);
    I3DFLT accumulator;
    std::vector<cv::Vec3f> circles;
    bench::timePair(
        state, [&] { zkHouCir(image, edges, accumulator, 3, kRmin, kRmax, 1, 1); },
        [&] {
            cv::HoughCircles(picture, circles, cv::HOUGH_GRADIENT, 1, 20, kCannyHigh, kCentreVotes, kRmin, kRmax);
            benchmark::DoNotOptimize(circles.data());
        });
    const double edge_pixels = countSet(edges);
    const double votes = edge_pixels * (kRmax - kRmin + 1);
    state.counters["edges"] = edge_pixels;
    state.counters["votes_per_s"] = votes / (state.counters["ours_ms"].value / 1e3);
    state.counters["cv_circles"] = static_cast<double>(circles.size());
    cv::setNumThreads(previous_threads);
}
BENCHMARK(HoughVsHoughCircles)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"cv_threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkHouCir with `threads` OpenCV threads against itself on one thread, in the
// same iterations: its votes are spread over the workers by radius plane.
// Changing the thread count leaves the pool's workers busy for a moment, which
// slows whichever call comes first; the two calls take turns at going first.
void HoughThreads(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const int previous_threads = cv::getNumThreads();
    const int threads = static_cast<int>(state.range(0));
    const IMGGRY image = toGrey(discs());
    const IMGBIN edges = zkCanny(image, kCannyHigh / 2, kCannyHigh, 3);
    I3DFLT accumulator;
    auto timed = [&](int count) {
        cv::setNumThreads(count);
        const auto start = clock::now();
        zkHouCir(image, edges, accumulator, 3, kRmin, kRmax, 1, 1);
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    double many = 0.0, one = 0.0;
    bool many_first = true;
    for (auto _ : state) {
        const double a = many_first ? timed(threads) : timed(1);
        const double b = many_first ? timed(1) : timed(threads);
        many += many_first ? a : b;
        one += many_first ? b : a;
        state.SetIterationTime(a + b);
        many_first = !many_first;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * many / n;
    state.counters["peer_ms"] = 1e3 * one / n;
    state.counters["ratio"] = many / one;
    cv::setNumThreads(previous_threads);
}
BENCHMARK(HoughThreads)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->ArgNames({"threads"})
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
