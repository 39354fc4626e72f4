// What the filters, the pyramids and the circle transform hold at their
// peak: their result, and the bands of rows that each worker filters with
// buffers of its own.
#include <opencv2/core/utility.hpp>

#include <algorithm>

#include "bridge/memory_budget.h"
#include "features/gradient_rows.h"
#include "ocelo/memory.h"

namespace {

using ocelo::plus;
using ocelo::side;
using ocelo::times;

// Workers that filter bands of `band_rows` rows of an image at once.
uint64_t bandWorkers(int rows, int band_rows) {
    const long long bands = (static_cast<long long>(rows) + band_rows - 1) / band_rows;
    return side(std::min<long long>(bands, std::max(1, cv::getNumThreads())));
}

// One band's gradient as the workers hold it: the band's complex values,
// the row being interleaved, and the Sobel filter's ring of float rows.
uint64_t gradientBandBytes(int cols) {
    const uint64_t band = times({side(ocelo::kGradientBandRows), side(cols), 8});
    return plus(band, times(side(cols), 8 + 16 * 4));
}

uint64_t pixels(int rows, int cols) { return times(side(rows), side(cols)); }

}  // namespace

uint64_t zkMemoriaGradiente(int rows, int cols) {
    if (rows <= 0 || cols <= 0) return 0;
    return plus(times(pixels(rows, cols), 8),
                times(bandWorkers(rows, ocelo::kGradientBandRows), times(side(cols), 8 + 16 * 4)));
}

uint64_t zkMemoriaHouCir(int rows, int cols, int rmin, int rmax, int step, int64_t edge_pixels) {
    if (rows <= 0 || cols <= 0 || step < 1 || rmax < rmin) return 0;
    const uint64_t planes = side((static_cast<long long>(rmax) - rmin) / step + 1);
    const uint64_t accumulator = times({planes, side(rows / step), side(cols / step), 4});
    const uint64_t edges = side(std::min<int64_t>(edge_pixels, static_cast<int64_t>(rows) * cols));
    // An edge pixel is 16 bytes: the bands' lists, grown by doubling, beside
    // the joined list (measured: two and a half lists at the most).
    const uint64_t list = times(edges, 16);
    const uint64_t gathering = times(list, 2) + list / 2;
    // The bands' gradients stay with the workers' allocators after they are
    // released, and the joined list while the planes are voted into.
    const uint64_t bands = times(bandWorkers(rows, ocelo::kGradientBandRows), gradientBandBytes(cols));
    return plus(bands, std::max(gathering, plus({list, accumulator, times(planes, 8 + 64)})));
}

namespace {

// The side of the kernel that OpenCV derives from sigma: 3 sigma each way for
// 8-bit data, 4 sigma for float.
uint64_t gaussianSide(double sigma, bool real) {
    // A sigma OpenCV refuses (0 or below, NaN) makes no kernel: the refusal
    // is OpenCV's, not the budget's.
    if (!(sigma > 0)) return 1;
    const double side_length = sigma * (real ? 4 : 3) * 2 + 1;
    if (!(side_length < 1e9)) return uint64_t{1} << 30;
    return side(static_cast<long long>(side_length) | 1);
}

}  // namespace

uint64_t zkMemoriaConvGauss(int rows, int cols, double sigma, bool real) {
    if (rows <= 0 || cols <= 0) return 0;
    // The grey form smooths into a new image, the float one in place; each
    // worker of OpenCV's separable filter keeps a ring of a kernel's height
    // of float rows (with the kernel's reach on both sides), and the kernel.
    const uint64_t kernel = gaussianSide(sigma, real);
    const uint64_t ring = times({std::min<uint64_t>(kernel, side(rows) + kernel), plus(side(cols), kernel), 4});
    const uint64_t workers = side(std::min(std::max(1, cv::getNumThreads()), rows));
    return plus({real ? 0 : pixels(rows, cols), times(workers, ring), times(kernel, 8)});
}

uint64_t zkMemoriaCanny(int rows, int cols) {
    if (rows <= 0 || cols <= 0) return 0;
    // OpenCV's derivatives and magnitudes, its edge map with a border and
    // its stack of edge pixels: measured at 8 bytes a pixel on noise, where
    // nearly every pixel is a candidate; then the packed binary image.
    const uint64_t work = times(side(rows + 2), times(side(cols + 2), 8));
    const uint64_t edges = times({side(rows), side((static_cast<long long>(cols) + 31) / 32), 4});
    return plus(work, edges);
}

uint64_t zkMemoriaPyrdown(int rows, int cols, bool colour) {
    if (rows < 2 || cols < 2) return 0;
    return times({side(rows / 2), side(cols / 2), colour ? 3u : 1u});
}

uint64_t zkMemoriaPiramide(int rows, int cols, bool colour) {
    if (rows <= 0 || cols <= 0) return 0;
    const uint64_t channels = colour ? 3 : 1;
    const uint64_t layout = times({side(rows), side(static_cast<long long>(cols) + cols / 2), channels});
    // Beside the layout, the half made from the image (the image itself is
    // the argument), then smaller levels.
    return plus(layout, zkMemoriaPyrdown(rows, cols, colour));
}
