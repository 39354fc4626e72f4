// Measures the two ways of computing a real convolution, direct sums
// (zkConvDireta) and transforms (zkConv), over a grid of image and kernel
// sizes and modes, fits the cost model's constants to the times by least
// squares (each time weighted by its inverse, so that small and large cases
// count alike), and prints the constants and how often the fitted model
// picks the faster path. Argument: OpenCV's thread count (default 8).
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "common/random_images.h"
#include "ocelo.h"

namespace {

// Times each case both ways, then turns the times into a formula for each path. The main loop
// stores the two medians in the case and appends one row of model terms per path, so entry r of
// the cases, the rows and the times describes the same convolution. Both fits need the complete
// tables, so the comparison is a second pass over the stored times and measures nothing again.
// That pass scores the fresh constants and the library's built-in choice against the same
// measurements.
struct Case {
    int ar, ac, br, bc;
    char mode;
    double direct_ms = 0, transform_ms = 0;
};

// The first run is not timed. Sampling then takes at least 5 runs, and goes on to at most 25 while
// less than 0.3 s has passed, so slow cases stop at 5.
double medianMs(const std::function<void()>& run) {
    using clock = std::chrono::steady_clock;
    run();  // warms the pool, the caches and the allocator
    std::vector<double> times;
    const auto start = clock::now();
    while (times.size() < 5 || (times.size() < 25 && std::chrono::duration<double>(clock::now() - start).count() < 0.3)) {
        const auto t0 = clock::now();
        run();
        times.push_back(1e3 * std::chrono::duration<double>(clock::now() - t0).count());
    }
    // Only the middle element has to be in its sorted place: index 2 of 5 samples, or the upper of
    // the two middle ones when the count is even.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Least squares of rows x (N unknowns) against y, each row weighted by
// 1 / y: the normal equations, solved by elimination.
template <size_t N>
std::array<double, N> fit(const std::vector<std::array<double, N>>& x, const std::vector<double>& y) {
    // Column N holds the right-hand side, so the elimination below updates it together with the
    // matrix.
    double m[N][N + 1] = {};
    for (size_t r = 0; r < x.size(); ++r) {
        // Squared because the normal equations minimise the squares of the weighted errors:
        // missing 10 ms by 1 ms costs as much as missing 100 ms by 10 ms. Every time must be above
        // zero.
        const double w = 1.0 / (y[r] * y[r]);
        for (size_t i = 0; i < N; ++i) {
            for (size_t j = 0; j < N; ++j) m[i][j] += w * x[r][i] * x[r][j];
            m[i][N] += w * x[r][i] * y[r];
        }
    }
    // There is no row exchange. The matrix is symmetric and, when the model's terms are linearly
    // independent over the cases, positive definite, which keeps the pivots positive.
    for (size_t i = 0; i < N; ++i) {
        for (size_t k = i + 1; k < N; ++k) {
            const double f = m[k][i] / m[i][i];
            for (size_t j = i; j <= N; ++j) m[k][j] -= f * m[i][j];
        }
    }
    std::array<double, N> c{};
    // Back substitution from the last unknown; the test decrements i after comparing, so the
    // unsigned index stops at 0 without wrapping.
    for (size_t i = N; i-- > 0;) {
        double s = m[i][N];
        for (size_t j = i + 1; j < N; ++j) s -= m[i][j] * c[j];
        c[i] = s / m[i][i];
    }
    return c;
}

// Gives the result's size and the smallest transform size assumed for the mode. For 512 x 512 and
// 15 x 15, the result is 526 a side in 'f', 512 in 's' and 498 in 'v'; the transform needs 526,
// 526 and 512.
void outSize(const Case& c, double& rows, double& cols, int& need_rows, int& need_cols) {
    rows = c.ar, cols = c.ac, need_rows = c.ar + c.br - 1, need_cols = c.ac + c.bc - 1;
    if (c.mode == 'f') rows = need_rows, cols = need_cols;
    if (c.mode == 'v') rows = c.ar - c.br + 1, cols = c.ac - c.bc + 1, need_rows = c.ar, need_cols = c.ac;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    cv::setNumThreads(threads);
    const int images[][2] = {{128, 128}, {256, 256}, {512, 512}, {300, 1000}, {1024, 1024}, {2048, 2048}};
    const int kernels[] = {1, 3, 5, 7, 9, 11, 15, 21, 31, 45};
    std::vector<Case> cases;
    for (const auto& image : images) {
        for (int k : kernels) {
            for (char mode : {'f', 's', 'v'}) {
                const double products = double(image[0]) * image[1] * k * k;
                // Bounds the cost of the direct sums: at 2048 x 2048 a kernel of 15 stays (0.94e9
                // products) and one of 21 is dropped (1.85e9), in all three modes.
                if (products > 1.2e9) continue;
                cases.push_back({image[0], image[1], k, k, mode});
            }
        }
    }
    std::vector<std::array<double, 3>> dx;
    std::vector<std::array<double, 2>> tx;
    std::vector<double> dy, ty;
    std::printf("%6s %6s %4s %4s mode %10s %10s\n", "ar", "ac", "br", "bc", "direct_ms", "fft_ms");
    // By reference, because the times written here are read again after the fits.
    for (Case& c : cases) {
        IMGFLT a = testcommon::randomFloat(c.ar, c.ac, 1, -1.0f, 1.0f);
        IMGFLT b = testcommon::randomFloat(c.br, c.bc, 2, -1.0f, 1.0f);
        c.direct_ms = medianMs([&] { IMGFLT r = zkConvDireta(a, b, c.mode); });
        c.transform_ms = medianMs([&] { IMGFLT r = zkConv(a, b, c.mode); });
        std::printf("%6d %6d %4d %4d %4c %10.3f %10.3f\n", c.ar, c.ac, c.br, c.bc, c.mode, c.direct_ms,
                    c.transform_ms);
        double rows, cols;
        int need_rows, need_cols;
        outSize(c, rows, cols, need_rows, need_cols);
        const double points = double(cv::getOptimalDFTSize(need_rows)) * cv::getOptimalDFTSize(need_cols);
        // The order of these terms fixes the meaning of d[0], d[1] and d[2] below: fixed cost,
        // cost per result pixel, cost per product.
        dx.push_back({1.0, rows * cols, rows * cols * c.br * c.bc});
        dy.push_back(c.direct_ms);
        tx.push_back({1.0, points * std::log2(points)});
        ty.push_back(c.transform_ms);
    }
    const auto d = fit(dx, dy);
    const auto t = fit(tx, ty);
    std::printf("\nthreads %d\n", threads);
    std::printf("kDirectFixed = %.4g; kDirectPerPixel = %.4g; kDirectPerProduct = %.4g\n", d[0], d[1], d[2]);
    std::printf("kTransformFixed = %.4g; kTransformPerButterfly = %.4g\n", t[0], t[1]);
    int right = 0, library_right = 0;
    double lost = 0, library_lost = 0;
    for (size_t r = 0; r < cases.size(); ++r) {
        const double direct = d[0] + d[1] * dx[r][1] + d[2] * dx[r][2];
        const double transform = t[0] + t[1] * tx[r][1];
        const bool picks_direct = direct < transform;
        // A tie counts as transforms being faster.
        const bool direct_faster = cases[r].direct_ms < cases[r].transform_ms;
        const double chosen = picks_direct ? cases[r].direct_ms : cases[r].transform_ms;
        const double best = std::min(cases[r].direct_ms, cases[r].transform_ms);
        if (picks_direct == direct_faster) ++right;
        // Worst slowdown from a choice: taking a 6 ms path where the other needs 4 ms gives 1.5,
        // and 1 means no choice lost time.
        lost = std::max(lost, chosen / best);
        // What the library's own model (its constants as built) picks.
        const bool library = zkConvAutoDireta(cases[r].ar, cases[r].ac, cases[r].br, cases[r].bc, cases[r].mode);
        const double library_chosen = library ? cases[r].direct_ms : cases[r].transform_ms;
        if (library == direct_faster) ++library_right;
        library_lost = std::max(library_lost, library_chosen / best);
        if (library != direct_faster || picks_direct != direct_faster)
            std::printf("  %dx%d %dx%d %c: fitted %s, library %s, faster %s (fitted %.2f, library %.2f of the best)\n",
                        cases[r].ar, cases[r].ac, cases[r].br, cases[r].bc, cases[r].mode,
                        picks_direct ? "direct" : "fft", library ? "direct" : "fft", direct_faster ? "direct" : "fft",
                        chosen / best, library_chosen / best);
    }
    std::printf("fitted model picks the faster path in %d of %zu cases; worst choice %.2f times the best\n", right,
                cases.size(), lost);
    std::printf("library's model picks the faster path in %d of %zu cases; worst choice %.2f times the best\n",
                library_right, cases.size(), library_lost);
    return 0;
}
