// How far the float cross-correlations lie from a direct double-precision
// computation on large images, where the transforms' rounding is largest:
// the worst difference over sampled windows whose standard deviation is at
// least 1e-4 of the image's range, and over those just above that limit.
// Prints a Markdown table (docs/performance.md):
//     ncc_accuracy [largest side, default 4096]
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "ocelo.h"

namespace {

// Textured everywhere, offset + range * u, but for a central block whose
// values spread from 4e-4 to 1.4e-3 of the range across it: its windows'
// standard deviations lie from 1.2e-4 to 4e-4 of the range.
IMGFLT testImage(int side, double offset, double range, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    IMGFLT image(side, side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const bool block = i > side / 4 && i < 3 * side / 4 && j > side / 4 && j < 3 * side / 4;
            const double spread = block ? 4e-4 + 1e-3 * (j - side / 4) / (side / 2.0) : 1.0;
            image(i, j) = static_cast<float>(offset + range * ((block ? 0.5 : 0.0) + spread * u(rng)));
        }
    return image;
}

struct Direct {
    double score;
    double window_std;
};

// The score from the definition, over the counted pixels (all, without a
// mask), pixels outside the image counting as 0, everything centred first.
Direct direct(const IMGFLT& image, const IMGFLT& templ, const IMGGRY* mask, int i, int j) {
    const int tr = templ.rows(), tc = templ.cols(), ar = (tr - 1) / 2, ac = (tc - 1) / 2;
    std::vector<double> t, w;
    for (int u = 0; u < tr; ++u)
        for (int v = 0; v < tc; ++v) {
            if (mask && (*mask)(u, v) == 0) continue;
            const int r = i - ar + u, c = j - ac + v;
            t.push_back(templ(u, v));
            w.push_back(r >= 0 && r < image.rows() && c >= 0 && c < image.cols() ? image(r, c) : 0.0);
        }
    double tm = 0, wm = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        tm += t[k];
        wm += w[k];
    }
    tm /= static_cast<double>(t.size());
    wm /= static_cast<double>(w.size());
    double numerator = 0, ts = 0, ws = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        numerator += (t[k] - tm) * (w[k] - wm);
        ts += (t[k] - tm) * (t[k] - tm);
        ws += (w[k] - wm) * (w[k] - wm);
    }
    if (ws == 0) return {0.0, 0.0};
    return {numerator / std::sqrt(ts * ws), std::sqrt(ws / static_cast<double>(w.size()))};
}

void measure(int side, int t, double offset, double range, bool masked) {
    const IMGFLT image = testImage(side, offset, range, 3);
    std::mt19937 rng(4);
    IMGFLT templ(t, t);
    IMGGRY mask(t, t);
    for (int u = 0; u < t; ++u)
        for (int v = 0; v < t; ++v) {
            templ(u, v) = image(side / 8 + u, side / 8 + v);
            mask(u, v) = rng() % 3 != 0;
        }
    const IMGFLT scores = masked ? zkNCCMascara(image, templ, mask) : zkNCC(image, templ, false);
    double worst = 0, worst_near = 0;
    int windows = 0, near = 0;
    for (int q = 0; q < 20000; ++q) {
        // Half the samples in the block, some along the edges.
        int i = static_cast<int>(rng() % side), j = static_cast<int>(rng() % side);
        if (q % 2 == 1) {
            i = side / 4 + static_cast<int>(rng() % (side / 2));
            j = side / 4 + static_cast<int>(rng() % (side / 2));
        }
        if (q < 400) i = q % 4 < 2 ? q % 7 : side - 1 - q % 7;
        const Direct d = direct(image, templ, masked ? &mask : nullptr, i, j);
        if (d.window_std < 1e-4 * range) continue;
        const double error = std::fabs(d.score - scores(i, j));
        worst = std::max(worst, error);
        ++windows;
        if (d.window_std < 2e-4 * range) {
            worst_near = std::max(worst_near, error);
            ++near;
        }
    }
    std::printf("| %s | %d² | %d² | %g + [0, %g) | %.1e (%d) | %.1e (%d) |\n", masked ? "zkNCCMascara" : "zkNCC",
                side, t, offset, range, worst, windows, worst_near, near);
}

}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 4096;
    cv::setNumThreads(8);
    std::printf("| form | image | template | values | worst (windows) | std 1e-4 ... 2e-4 of the range |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const bool masked : {false, true}) {
        for (const int t : {3, 15, 64}) measure(1024, t, 5e6, 2e4, masked);
        measure(1024, 15, 0.0, 1.0, masked);
        measure(1024, 15, 3e4, 65535, masked);
        measure(1024, 9, 1000.0, 0.5, masked);
        for (int side = 2048; side <= largest; side *= 2) measure(side, 3, 5e6, 2e4, masked);
    }
    return 0;
}
