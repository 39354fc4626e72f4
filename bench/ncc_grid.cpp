// zkNCC against cv::matchTemplate(TM_CCOEFF_NORMED) over the whole grid of
// image sizes (512² ... 4096²) and template sides (8 ... 256), at one
// thread count, printed as one Markdown table with the median and the
// worst ratio:
//     ncc_grid [threads, default 8] [cold] [Google Benchmark flags]
// Both sides run at the same thread count (cv::setNumThreads) and alternate
// in every iteration (bench/pair_timer.h). Each cell starts with one call
// of each side outside the time, so that it measures calls at its sizes
// once their memory has been touched, whichever cell ran before: at the
// large sizes a cell runs a single iteration, which would otherwise be the
// process's first call at a new transform size, paying for the fresh pages
// of the kept work blocks. With "cold" that call is left out (the cells
// then depend on the order they run in).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/random_images.h"
#include "ocelo.h"
#include "pair_timer.h"

namespace {

const int kSizes[] = {512, 1024, 1536, 2048, 4096};
const int kTemplates[] = {8, 16, 32, 64, 128, 256};


bool warm_up = true;

void cell(benchmark::State& state, int size, int t) {
    IMGGRY image = testcommon::randomGrey(size, size, 13);
    IMGGRY templ = testcommon::randomGrey(t, t, 14);
    cv::Mat scores;
    const auto ours = [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); };
    const auto peer = [&] {
        cv::matchTemplate(zkMatView(image), zkMatView(templ), scores, cv::TM_CCOEFF_NORMED);
        benchmark::DoNotOptimize(scores.data);
    };
    if (warm_up) {
        ours();
        peer();
    }
    bench::timePair(state, ours, peer);
}

// Takes the leading arguments that are not flags off the command line.
std::vector<std::string> leadingArguments(int& argc, char** argv) {
    std::vector<std::string> taken;
    while (argc > 1 && argv[1][0] != '-') {
        taken.emplace_back(argv[1]);
        for (int k = 1; k + 1 < argc; ++k) argv[k] = argv[k + 1];
        --argc;
    }
    return taken;
}

// Keeps each cell's counters for the table, and prints the usual lines too.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto at = [&](const char* name) {
                const auto found = run.counters.find(name);
                return found == run.counters.end() ? 0.0 : static_cast<double>(found->second);
            };
            cells[run.benchmark_name()] = {at("ours_ms"), at("peer_ms")};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> cells;
};

std::string nameOf(int size, int t) { return "zkNCC/" + std::to_string(size) + "/" + std::to_string(t); }

}  // namespace

int main(int argc, char** argv) {
    int threads = 8;
    for (const std::string& argument : leadingArguments(argc, argv)) {
        if (argument == "cold") {
            warm_up = false;
        } else {
            threads = std::atoi(argument.c_str());
        }
    }
    cv::setNumThreads(threads);
    for (const int size : kSizes)
        for (const int t : kTemplates)
            benchmark::RegisterBenchmark(nameOf(size, t).c_str(), cell, size, t)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%d threads%s: zkNCC ms / cv::matchTemplate ms (ratio)\n\n| image |", threads,
                warm_up ? "" : ", cold");
    for (const int t : kTemplates) std::printf(" %d² |", t);
    std::printf("\n|---|");
    for (size_t k = 0; k < std::size(kTemplates); ++k) std::printf("---|");
    std::printf("\n");
    std::vector<double> ratios;
    for (const int size : kSizes) {
        std::printf("| %d² |", size);
        for (const int t : kTemplates) {
            const auto found = reporter.cells.find(nameOf(size, t) + "/manual_time");
            if (found == reporter.cells.end() || found->second.second <= 0) {
                std::printf(" |");
                continue;
            }
            const double ratio = found->second.first / found->second.second;
            ratios.push_back(ratio);
            std::printf(" %.1f / %.1f (**%.2f**) |", found->second.first, found->second.second, ratio);
        }
        std::printf("\n");
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        const size_t n = ratios.size();
        const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
        std::printf("\nmedian ratio %.2f, worst %.2f, best %.2f over %zu cells\n", median, ratios.back(),
                    ratios.front(), n);
    }
    return 0;
}
