// What the work blocks kept between calls save: zkNCC right after an OpenCV
// call against zkNCC back to back, the page faults of one call, and zkConv
// in a fresh process against zkConv after a few cross-correlations. Each
// measure runs with the blocks kept and, for comparison in the same run,
// with none kept (zkRetemMemoria(false)): argument `kept`.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/random_images.h"
#include "ocelo.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

cv::Mat asMat(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }

long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// zkNCC timed right after a cv::matchTemplate call (not timed), which
// takes memory of its own and gives it back, and then once more straight
// after: ratio = after OpenCV / back to back.
void NccAfterMatchTemplate(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    zkRetemMemoria(state.range(2) != 0);
    IMGGRY image = testcommon::randomGrey(size, size, 13);
    IMGGRY templ = testcommon::randomGrey(t, t, 14);
    cv::Mat scores;
    double after = 0.0, again = 0.0;
    for (auto _ : state) {
        cv::matchTemplate(asMat(image), asMat(templ), scores, cv::TM_CCOEFF_NORMED);
        benchmark::DoNotOptimize(scores.data);
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(zkNCC(image, templ, false));
        const double a = secondsOf(t0);
        t0 = Clock::now();
        benchmark::DoNotOptimize(zkNCC(image, templ, false));
        const double b = secondsOf(t0);
        after += a;
        again += b;
        state.SetIterationTime(a + b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["after_cv_ms"] = 1e3 * after / n;
    state.counters["back_to_back_ms"] = 1e3 * again / n;
    state.counters["ratio"] = after / again;
    zkRetemMemoria(true);
}
BENCHMARK(NccAfterMatchTemplate)
    ->ArgsProduct({{1024}, {64}, {0, 1}})
    ->ArgNames({"size", "template", "kept"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Minor page faults (getrusage) of one zkNCC call, back to back.
void NccPageFaults(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    zkRetemMemoria(state.range(2) != 0);
    IMGGRY image = testcommon::randomGrey(size, size, 15);
    IMGGRY templ = testcommon::randomGrey(t, t, 16);
    benchmark::DoNotOptimize(zkNCC(image, templ, false));
    long faults = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const long before = minorFaults();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(zkNCC(image, templ, false));
        const double s = secondsOf(t0);
        faults += minorFaults() - before;
        seconds += s;
        state.SetIterationTime(s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["faults_per_call"] = static_cast<double>(faults) / n;
    state.counters["call_ms"] = 1e3 * seconds / n;
    zkRetemMemoria(true);
}
BENCHMARK(NccPageFaults)
    ->ArgsProduct({{4096}, {32}, {0, 1}})
    ->ArgNames({"size", "template", "kept"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr const char* kChildFlag = "--conv-child";

// In a child process: zkConv 1024^2 by 15^2 on one thread, its mean time in
// ms over 10 calls after 3 untimed ones, on standard output; first a few
// cross-correlations when `after_ncc`.
int convChild(bool after_ncc, bool kept) {
    zkRetemMemoria(kept);
    cv::setNumThreads(1);
    const IMGFLT image = testcommon::randomFloat(1024, 1024, 17, -1.0f, 1.0f);
    const IMGFLT kernel = testcommon::randomFloat(15, 15, 18, -1.0f, 1.0f);
    if (after_ncc) {
        const IMGGRY grey = testcommon::randomGrey(1024, 1024, 19);
        for (int t : {16, 64, 128}) benchmark::DoNotOptimize(zkNCC(grey, testcommon::randomGrey(t, t, 20), false));
    }
    for (int k = 0; k < 3; ++k) benchmark::DoNotOptimize(zkConv(image, kernel, 's'));
    const auto t0 = Clock::now();
    for (int k = 0; k < 10; ++k) benchmark::DoNotOptimize(zkConv(image, kernel, 's'));
    std::printf("%.4f\n", 1e3 * secondsOf(t0) / 10);
    return 0;
}

double runConvChild(const char* self, const char* mode, bool kept) {
    const std::string command = std::string(self) + " " + kChildFlag + " " + mode + " " + (kept ? "1" : "0");
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) return 0.0;
    double ms = 0.0;
    if (std::fscanf(child, "%lf", &ms) != 1) ms = 0.0;
    pclose(child);
    return ms;
}

const char* self_path = nullptr;

// zkConv in a fresh process against zkConv in a process that ran a few
// cross-correlations first; ratio = after / fresh. Each iteration starts
// both processes.
void ConvFreshProcessVsAfterNcc(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    double fresh = 0.0, after = 0.0;
    for (auto _ : state) {
        const double a = runConvChild(self_path, "fresh", kept);
        const double b = runConvChild(self_path, "after-ncc", kept);
        if (a <= 0.0 || b <= 0.0) {
            state.SkipWithError("the child process gave no time");
            return;
        }
        fresh += a;
        after += b;
        state.SetIterationTime(1e-3 * (a + b));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fresh_ms"] = fresh / n;
    state.counters["after_ncc_ms"] = after / n;
    state.counters["ratio"] = after / fresh;
}
BENCHMARK(ConvFreshProcessVsAfterNcc)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("kept")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return convChild(std::strcmp(argv[2], "after-ncc") == 0, std::strcmp(argv[3], "1") == 0);
    self_path = "/proc/self/exe";
    static std::string own_path;
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        own_path.assign(buffer, static_cast<size_t>(n));
        self_path = own_path.c_str();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
