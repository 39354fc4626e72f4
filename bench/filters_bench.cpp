// The filters against the OpenCV calls that give the same pixels: Gaussian
// smoothing, pyramid halving, the Sobel gradient and Canny edges. OpenCV's
// outputs are kept from iteration to iteration, as a caller would keep them;
// ocelo's by-value arguments are the caller's copies and are timed with the
// call. Argument cv_threads is OpenCV's thread count (0: its default).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "ocelo.h"
#include "pair_timer.h"
#include "common/random_images.h"

namespace {

constexpr double kSigma = 2.0;

cv::Mat asMat(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }
cv::Mat asMat(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }
cv::Mat asMat(IMGCOR& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC3, image.data()); }

// Sets OpenCV's thread count for one benchmark and restores it afterwards.
class Threads {
public:
    explicit Threads(benchmark::State& state) : previous_(cv::getNumThreads()) {
        if (state.range(1) > 0) cv::setNumThreads(static_cast<int>(state.range(1)));
    }
    ~Threads() { cv::setNumThreads(previous_); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    int previous_;
};

// Smooth grey pictures: random pixels blurred, so that Canny finds edges of
// ordinary density instead of noise everywhere.
IMGGRY softGrey(int size, unsigned seed) {
    IMGGRY image = testcommon::randomGrey(size, size, seed);
    cv::Mat view = asMat(image);
    cv::GaussianBlur(view, view, cv::Size(0, 0), 3.0);
    cv::normalize(view, view, 0, 255, cv::NORM_MINMAX);
    return image;
}

IMGCOR randomColour(int size, unsigned seed) { return testcommon::randomColour(size, size, seed); }

// zkConvGauss(IMGFLT) of an image the caller keeps, against cv::GaussianBlur
// with the kernel derived from sigma and replicated borders.
void GaussFloatVsGaussianBlur(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGFLT image = testcommon::randomFloat(size, size, 1, -1.0f, 1.0f);
    IMGFLT smoothed;
    cv::Mat blurred;
    bench::timePair(
        state,
        [&] {
            smoothed = zkConvGauss(image, kSigma);
            benchmark::DoNotOptimize(smoothed.data());
        },
        [&] {
            cv::GaussianBlur(asMat(image), blurred, cv::Size(0, 0), kSigma, 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(blurred.data);
        });
}

// The same with the image handed over (std::move) and smoothed in place,
// against cv::GaussianBlur in place.
void GaussFloatInPlace(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGFLT ours = testcommon::randomFloat(size, size, 2, -1.0f, 1.0f);
    IMGFLT theirs = ours;
    bench::timePair(
        state,
        [&] {
            ours = zkConvGauss(std::move(ours), kSigma);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            cv::Mat view = asMat(theirs);
            cv::GaussianBlur(view, view, cv::Size(0, 0), kSigma, 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(view.data);
        });
}

void GaussGreyVsGaussianBlur(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGGRY image = testcommon::randomGrey(size, size, 3);
    IMGGRY smoothed;
    cv::Mat blurred;
    bench::timePair(
        state,
        [&] {
            smoothed = zkConvGauss(image, kSigma);
            benchmark::DoNotOptimize(smoothed.data());
        },
        [&] {
            cv::GaussianBlur(asMat(image), blurred, cv::Size(0, 0), kSigma, 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(blurred.data);
        });
}

void PyrdownGreyVsPyrDown(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGGRY image = testcommon::randomGrey(size, size, 4);
    IMGGRY half;
    cv::Mat halved;
    bench::timePair(
        state,
        [&] {
            half = pyrdown(image);
            benchmark::DoNotOptimize(half.data());
        },
        [&] {
            cv::pyrDown(asMat(image), halved);
            benchmark::DoNotOptimize(halved.data);
        });
}

// The same with the image handed over (std::move): no copy of the argument.
// Restoring it for the next iteration is left out of both times.
void PyrdownGreyHandedOver(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    const IMGGRY original = testcommon::randomGrey(size, size, 4);
    IMGGRY image = original;
    IMGGRY half;
    cv::Mat halved;
    bench::timePairPrepared(
        state,
        [&] {
            half = pyrdown(std::move(image));
            benchmark::DoNotOptimize(half.data());
        },
        [&] { image = original; },
        [&] {
            cv::pyrDown(asMat(image), halved);
            benchmark::DoNotOptimize(halved.data);
        });
}

// The peer halves the same bytes; the channel order does not matter to a
// filter that treats every channel alike.
void PyrdownColourVsPyrDown(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGCOR image = randomColour(size, 5);
    IMGCOR half;
    cv::Mat halved;
    bench::timePair(
        state,
        [&] {
            half = pyrdown(image);
            benchmark::DoNotOptimize(half.data());
        },
        [&] {
            cv::pyrDown(asMat(image), halved);
            benchmark::DoNotOptimize(halved.data);
        });
}

// zkGradiente against the two float Sobel derivatives alone (no complex
// interleaving on the peer's side).
void GradientVsSobel(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGGRY image = softGrey(size, 6);
    IMGCPX gradient;
    cv::Mat gx, gy;
    bench::timePair(
        state,
        [&] {
            gradient = zkGradiente(image, 3);
            benchmark::DoNotOptimize(gradient.data());
        },
        [&] {
            cv::Sobel(asMat(image), gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(asMat(image), gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(gx.data);
            benchmark::DoNotOptimize(gy.data);
        });
}

void CannyVsCanny(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const Threads threads(state);
    IMGGRY image = softGrey(size, 7);
    IMGBIN edges;
    cv::Mat marked;
    bench::timePair(
        state,
        [&] {
            edges = zkCanny(image, 20, 60, 3);
            benchmark::DoNotOptimize(edges.row(0));
        },
        [&] {
            cv::Canny(asMat(image), marked, 20, 60, 3);
            benchmark::DoNotOptimize(marked.data);
        });
}

#define FILTER_BENCHMARK(name)                      \
    BENCHMARK(name)                                 \
        ->ArgsProduct({{1024, 4096}, {1, 0}})       \
        ->ArgNames({"size", "cv_threads"})          \
        ->UseManualTime()                           \
        ->Unit(benchmark::kMillisecond)

FILTER_BENCHMARK(GaussFloatVsGaussianBlur);
FILTER_BENCHMARK(GaussFloatInPlace);
FILTER_BENCHMARK(GaussGreyVsGaussianBlur);
FILTER_BENCHMARK(PyrdownGreyVsPyrDown);
FILTER_BENCHMARK(PyrdownGreyHandedOver);
FILTER_BENCHMARK(PyrdownColourVsPyrDown);
FILTER_BENCHMARK(GradientVsSobel);
FILTER_BENCHMARK(CannyVsCanny);

}  // namespace

BENCHMARK_MAIN();
