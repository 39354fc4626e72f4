// The command's memory, seen from outside: the need it plans for each input
// (--json's "memory_bytes", a refusal's "would need N MiB") and the peak
// resident memory of a run, measured inside the child by the preloaded
// sampler (tests/memory/peak_preload.cpp). Peaks are compared above a
// baseline: the peak of the same run on a tiny image, which holds the
// libraries, the thread pool and the command's own small allocations.
#pragma once

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "apps/cli_support.h"

namespace clitest {

constexpr uint64_t kMiB = uint64_t{1} << 20;

/// Whether the runs' peaks can be measured here (not under the sanitizers).
inline bool canMeasurePeaks() {
#ifdef OCELO_PEAK_PRELOAD
    return true;
#else
    return false;
#endif
}

struct Measured {
    Outcome run;
    uint64_t peak = 0;  // the highest resident size of the run, in bytes; 0 when not measured
};

/// Runs the command with `args`, its peak measured when canMeasurePeaks().
inline Measured measuredOcelo(const std::vector<std::string>& args, const ScratchDir& dir) {
    Measured m;
#ifdef OCELO_PEAK_PRELOAD
    const std::string file = dir.file("peak.txt");
    std::remove(file.c_str());
    m.run = ocelo(args, dir, Setting("/dev/null", {"LD_PRELOAD=" OCELO_PEAK_PRELOAD, "PEAK_SAMPLER_OUTPUT=" + file}));
    const std::string text = slurp(file);
    unsigned long long peak = 0, start = 0;
    if (std::sscanf(text.c_str(), "peak %llu start %llu", &peak, &start) == 2) m.peak = peak;
#else
    m.run = ocelo(args, dir);
#endif
    return m;
}

/// Every "memory_bytes" of a --json document, in input order.
inline std::vector<uint64_t> plannedBytes(const std::string& json) {
    std::vector<uint64_t> found;
    const std::string key = "\"memory_bytes\": ";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        found.push_back(std::strtoull(json.c_str() + at + key.size(), nullptr, 10));
    }
    return found;
}

/// The need that a refusal states, in MiB ("would need 6.3 MiB"); -1
/// without one.
inline double refusedNeedMiB(const std::string& text) {
    const std::string key = "would need ";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size());
}

/// Random grey or colour pixels written to `name` by OpenCV.
inline void writeNoise(const std::string& name, int rows, int cols, int channels, unsigned seed) {
    cv::Mat pixels(rows, cols, channels == 3 ? CV_8UC3 : CV_8UC1);
    cv::theRNG().state = seed;
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::imwrite(name, pixels);
}

/// Bright discs on a flat ground, lightly blurred, for the circle search:
/// few edge pixels, as in a photograph of coins.
inline void writeDiscs(const std::string& name, int rows, int cols) {
    IMGGRY image = flatGrey(rows, cols, 40);
    const int radius = std::max(4, std::min(rows, cols) / 16);
    for (int k = 1; k <= 3; ++k) drawDisc(image, rows * k / 4, cols * (4 - k) / 4, radius + 3 * k, 210);
    zkImp(image, name);
}

/// A plain text matrix of random values.
inline void writeTextMatrix(const std::string& name, int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1, 1);
    std::ofstream out(name);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) out << value(rng) << (j + 1 < cols ? " " : "\n");
    }
}

}  // namespace clitest
