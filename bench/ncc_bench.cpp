// Normalised cross-correlation against its peers: the bare transform calls
// that zkNCC makes, OpenCV's matchTemplate, and separate calls for a stack.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include "ocelo.h"
#include "bare_transforms.h"
#include "common/random_images.h"
#include "pair_timer.h"

namespace {

cv::Mat asMat(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }

// zkNCC against the transform calls it must make: both forward transforms
// with their non-zero-rows hints, the product and the inverse with its rows
// hint, on buffers of the same size. Argument 2: 1 gives the peer fresh
// buffers at every call, as zkNCC has (fresh memory is faulted in on first
// touch); 0 keeps them from call to call and refills them outside its time.
void NccOverhead(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    IMGGRY image = testcommon::randomGrey(size, size, 11);
    IMGGRY templ = testcommon::randomGrey(t, t, 12);
    const bench::BareOperands operands(image, templ);
    bench::timeAgainstBareCalls(state, operands, t / 2 + size, state.range(2) != 0,
                                [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); });
}
BENCHMARK(NccOverhead)
    ->Args({1024, 64, 0})
    ->Args({1024, 64, 1})
    ->ArgNames({"size", "template", "fresh_buffers"})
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
    IMGGRY image = testcommon::randomGrey(size, size, 13);
    IMGGRY templ = testcommon::randomGrey(t, t, 14);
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
    ->Args({1024, 64, 8})
    ->Args({512, 256, 8})
    ->Args({512, 256, 4})
    ->ArgsProduct({{4096}, {8, 32}, {1, 0}})
    ->ArgNames({"size", "template", "cv_threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

I3DGRY templateStack(int planes, int t) { return testcommon::randomGreyStack(planes, t, t, 200); }

// zkMultNCC with 16 templates against 16 zkNCC calls.
void StackVsSeparateNcc(benchmark::State& state) {
    IMGGRY image = testcommon::randomGrey(512, 512, 15);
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

// zkMultNCC with a stack of fewer templates than threads against as many
// zkNCC calls, at `threads` threads: the stack saves a forward transform of
// the image per template beyond the first, and must spread each
// template's transforms over the pool as zkNCC does.
void SmallStackVsSeparateNcc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(3)));
    IMGGRY image = testcommon::randomGrey(size, size, 19);
    I3DGRY stack = templateStack(static_cast<int>(state.range(2)), t);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] {
            for (int k = 0; k < stack.planes(); ++k) benchmark::DoNotOptimize(zkNCC(image, stack(k), false));
        });
    cv::setNumThreads(previous_threads);
}
BENCHMARK(SmallStackVsSeparateNcc)
    ->ArgsProduct({{1024}, {64}, {2, 4, 7}, {8}})
    ->ArgNames({"size", "template", "planes", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// zkMultNCC with 16 templates against 16 cv::matchTemplate calls (default threads).
void StackVsSeparateMatchTemplate(benchmark::State& state) {
    IMGGRY image = testcommon::randomGrey(512, 512, 16);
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

// zkMultNCC with a stack of one template against zkNCC with that template:
// the stack's bookkeeping (its outputs, the choice of the best) should cost
// next to nothing.
void OneTemplateStackVsNcc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    IMGGRY image = testcommon::randomGrey(size, size, 17);
    I3DGRY stack = templateStack(1, t);
    IMGFLT best;
    IMGSHT number;
    bench::timePair(
        state, [&] { zkMultNCC(image, stack, best, number, false, false); },
        [&] { benchmark::DoNotOptimize(zkNCC(image, stack(0), false)); });
}
BENCHMARK(OneTemplateStackVsNcc)
    ->Args({512, 32})
    ->Args({1024, 64})
    ->Args({4096, 8})
    ->ArgNames({"size", "template"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Finding the matches in zkNCC's scores against the zkNCC call that made
// them, at 8 threads: a scene of rough detail with the template cut from
// it, so that the map has the many local maxima of a real search.
// Argument 2: how many matches.
void FindMatchesVsNcc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    cv::setNumThreads(8);
    IMGGRY image = testcommon::randomGrey(size, size, 18);
    IMGGRY templ(t, t);
    for (int i = 0; i < t; ++i)
        for (int j = 0; j < t; ++j) templ(i, j) = image(size / 3 + i, size / 2 + j);
    const IMGFLT scores = zkNCC(image, templ, false);
    BUSCA_CASAMENTOS search;
    search.template_rows = t;
    search.template_cols = t;
    search.top = static_cast<int>(state.range(2));
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkCasamentos(scores, search)); },
        [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); });
    cv::setNumThreads(previous_threads);
}
BENCHMARK(FindMatchesVsNcc)
    ->Args({1024, 64, 5})
    ->Args({1024, 64, 1000})
    ->ArgNames({"size", "template", "top"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A template prepared for the scene size (MODELO_NCC, made once, outside
// the time) scoring a scene, against zkNCC on the same scene and template,
// at 8 threads: the spectrum of the template and fresh buffers saved.
// Argument 2: 1 for the float form (zkNCC on IMGFLT).
void PreparedVsNcc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int previous_threads = cv::getNumThreads();
    cv::setNumThreads(8);
    const IMGGRY image = testcommon::randomGrey(size, size, 19);
    const IMGGRY templ = testcommon::randomGrey(t, t, 20);
    if (state.range(2) == 0) {
        const MODELO_NCC prepared(templ, size, size, false);
        bench::timePair(
            state, [&] { benchmark::DoNotOptimize(prepared.ncc(image)); },
            [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); });
    } else {
        const IMGFLT values(image), float_templ(templ);
        const MODELO_NCC prepared(float_templ, size, size, false);
        bench::timePair(
            state, [&] { benchmark::DoNotOptimize(prepared.ncc(values)); },
            [&] { benchmark::DoNotOptimize(zkNCC(values, float_templ, false)); });
    }
    cv::setNumThreads(previous_threads);
}
BENCHMARK(PreparedVsNcc)
    ->Args({1024, 64, 0})
    ->Args({4096, 32, 0})
    ->Args({1024, 64, 1})
    ->ArgNames({"size", "template", "float"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
