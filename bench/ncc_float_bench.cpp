// The float and masked cross-correlations against their peers in OpenCV:
// zkNCC on float images against cv::matchTemplate(TM_CCOEFF_NORMED) on
// CV_32F, zkNCCMascara against the masked matchTemplate, and the float
// zkMultNCC against separate calls. Argument "threads": OpenCV's threads
// for both sides (cv::setNumThreads).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "common/random_images.h"
#include "ocelo.h"
#include "pair_timer.h"

namespace {


// Sets OpenCV's threads for one benchmark and puts them back after it.
class Threads {
public:
    explicit Threads(int threads) : previous_(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~Threads() { cv::setNumThreads(previous_); }

private:
    int previous_;
};

// A disc: the corners of the template left out.
IMGGRY discMask(int side) {
    IMGGRY mask(side, side);
    for (int u = 0; u < side; ++u)
        for (int v = 0; v < side; ++v) {
            const double du = u - (side - 1) / 2.0, dv = v - (side - 1) / 2.0;
            mask(u, v) = du * du + dv * dv <= side * side / 4.0 ? 1 : 0;
        }
    return mask;
}

// Float data around a large offset, as a 16-bit camera or a measurement
// gives them.
IMGFLT offsetImage(int rows, int cols, unsigned seed) { return testcommon::randomFloat(rows, cols, seed, 3e4f, 9.5e4f); }

void FloatNccVsMatchTemplate(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const Threads threads(static_cast<int>(state.range(2)));
    IMGFLT image = offsetImage(size, size, 21);
    IMGFLT templ = offsetImage(t, t, 22);
    cv::Mat scores;
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); },
        [&] {
            cv::matchTemplate(zkMatView(image), zkMatView(templ), scores, cv::TM_CCOEFF_NORMED);
            benchmark::DoNotOptimize(scores.data);
        });
}
BENCHMARK(FloatNccVsMatchTemplate)
    ->ArgsProduct({{1024}, {16, 64, 128}, {8}})
    ->Args({1024, 64, 1})
    ->Args({512, 256, 8})
    ->Args({512, 256, 4})
    ->Args({4096, 32, 8})
    ->ArgNames({"size", "template", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The exact masked form against OpenCV's masked TM_CCOEFF_NORMED, on float
// data (argument "float" 1) or 8-bit data (0), a disc mask.
void MaskedNccVsMatchTemplate(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const Threads threads(static_cast<int>(state.range(2)));
    const bool real = state.range(3) != 0;
    IMGGRY mask = discMask(t);
    IMGFLT image = offsetImage(size, size, 23), templ = offsetImage(t, t, 24);
    IMGGRY grey = testcommon::randomGrey(size, size, 25), grey_templ = testcommon::randomGrey(t, t, 26);
    cv::Mat scores;
    bench::timePair(
        state,
        [&] {
            if (real) {
                benchmark::DoNotOptimize(zkNCCMascara(image, templ, mask));
            } else {
                benchmark::DoNotOptimize(zkNCCMascara(grey, grey_templ, mask));
            }
        },
        [&] {
            if (real) {
                cv::matchTemplate(zkMatView(image), zkMatView(templ), scores, cv::TM_CCOEFF_NORMED, zkMatView(mask));
            } else {
                cv::matchTemplate(zkMatView(grey), zkMatView(grey_templ), scores, cv::TM_CCOEFF_NORMED, zkMatView(mask));
            }
            benchmark::DoNotOptimize(scores.data);
        });
}
BENCHMARK(MaskedNccVsMatchTemplate)
    ->ArgsProduct({{1024}, {64}, {8}, {1, 0}})
    ->Args({1024, 16, 8, 1})
    ->Args({1024, 64, 1, 1})
    ->ArgNames({"size", "template", "threads", "float"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The float zkMultNCC with 16 templates against 16 float zkNCC calls.
void FloatStackVsSeparateNcc(benchmark::State& state) {
    const Threads threads(static_cast<int>(state.range(0)));
    IMGFLT image = offsetImage(512, 512, 27);
    I3DFLT stack(16, 32, 32);
    for (int k = 0; k < 16; ++k) stack(k) = offsetImage(32, 32, 28 + k);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) benchmark::DoNotOptimize(zkNCC(image, stack(k), false));
        });
}
BENCHMARK(FloatStackVsSeparateNcc)->Arg(8)->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond);

// The float zkMultNCC with fewer templates than threads against as many
// float zkNCC calls.
void FloatSmallStackVsSeparateNcc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int planes = static_cast<int>(state.range(2));
    const Threads threads(static_cast<int>(state.range(3)));
    IMGFLT image = offsetImage(size, size, 29);
    I3DFLT stack(planes, t, t);
    for (int k = 0; k < planes; ++k) stack(k) = offsetImage(t, t, 50 + k);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) benchmark::DoNotOptimize(zkNCC(image, stack(k), false));
        });
}
BENCHMARK(FloatSmallStackVsSeparateNcc)
    ->ArgsProduct({{1024}, {64}, {2, 4, 7}, {8}})
    ->ArgNames({"size", "template", "planes", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The exact masked form on a stack of 8 templates under one disc mask
// against 8 zkNCCMascara calls: the image's spectrum and window sums
// shared.
void MaskedStackVsSeparateNcc(benchmark::State& state) {
    const Threads threads(static_cast<int>(state.range(0)));
    IMGFLT image = offsetImage(512, 512, 31);
    I3DFLT stack(8, 32, 32);
    for (int k = 0; k < 8; ++k) stack(k) = offsetImage(32, 32, 32 + k);
    IMGGRY mask = discMask(32);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCCMascara(image, stack, mask, best, number, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) benchmark::DoNotOptimize(zkNCCMascara(image, stack(k), mask));
        });
}
BENCHMARK(MaskedStackVsSeparateNcc)->Arg(8)->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond);

// The float form against the grey one on the same 8-bit values: what the
// double-precision transforms and the exact level sums cost.
void FloatNccVsGreyNcc(benchmark::State& state) {
    const Threads threads(static_cast<int>(state.range(0)));
    IMGGRY grey = testcommon::randomGrey(1024, 1024, 29), grey_templ = testcommon::randomGrey(64, 64, 30);
    IMGFLT image(grey), templ(grey_templ);
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); },
        [&] { benchmark::DoNotOptimize(zkNCC(grey, grey_templ, false)); });
}
BENCHMARK(FloatNccVsGreyNcc)->Arg(8)->Arg(1)->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
