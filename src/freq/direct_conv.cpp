// Direct convolution through cv::filter2D over bands of rows. filter2D
// correlates, so the kernel is turned by 180 degrees; its anchor places the
// window. Each band is a view into the whole source, so the filter reads the
// real neighbours across band edges and zeros only outside the source; and a
// view that is not the whole matrix keeps filter2D off its own transform
// path, which it takes for large kernels on whole matrices.
#include "freq/direct_conv.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "bridge/memory_budget.h"
#include "bridge/pool.h"

namespace ocelo {

namespace {

// Products per band: enough to hide the filter's set-up (a few
// microseconds per band, which a 3 x 3 kernel over a 1024 x 1024 image in
// 36 bands paid for a fifth of its one-thread time), few enough to balance
// the pool's threads (18 bands there keep eight threads as fast).
constexpr int64_t kBandProducts = int64_t{1} << 19;
constexpr int kMostBands = 64;

// Bands of the result's rows, by size alone; at least two where there are
// two rows, so that no band is the whole source.
int bandCount(int rows, int cols, int kernel_elements) {
    const int64_t products = int64_t{rows} * cols * kernel_elements;
    const int64_t wanted = std::max<int64_t>(2, products / kBandProducts);
    return static_cast<int>(std::min<int64_t>({wanted, kMostBands, rows}));
}

}  // namespace

void convolveDirect(const cv::Mat& a, const cv::Mat& b, char mode, cv::Mat& result) {
    cv::Mat kernel;
    cv::flip(b, kernel, -1);
    // The source whose rows and columns line up with the result's, and the
    // anchor that puts the window of the mode over it.
    cv::Mat source;
    cv::Point anchor;
    if (mode == 'f') {
        // A at the top-left of a zero field of the result's size; the
        // kernel's last element over each pixel.
        source = cv::Mat::zeros(result.rows, result.cols, CV_32FC1);
        a.copyTo(source(cv::Rect(0, 0, a.cols, a.rows)));
        anchor = cv::Point(b.cols - 1, b.rows - 1);
    } else if (mode == 's') {
        // Full pixel (i + Br/2, j + Bc/2) over A's pixel (i, j).
        source = a;
        anchor = cv::Point((b.cols - 1) / 2, (b.rows - 1) / 2);
    } else {
        // The top-left part of A; the filter reaches past it into the rest.
        source = a(cv::Rect(0, 0, result.cols, result.rows));
        anchor = cv::Point(0, 0);
    }
    const int rows = result.rows;
    const int bands = bandCount(rows, result.cols, b.rows * b.cols);
    parallelFor(
        cv::Range(0, bands),
        [&](const cv::Range& part) {
            for (int k = part.start; k < part.end; ++k) {
                const int first = static_cast<int>(int64_t{rows} * k / bands);
                const int end = static_cast<int>(int64_t{rows} * (k + 1) / bands);
                if (first == end) continue;
                cv::Mat out = result.rowRange(first, end);
                cv::filter2D(source.rowRange(first, end), out, CV_32F, kernel, anchor, 0, cv::BORDER_CONSTANT);
            }
        },
        bands);
}

uint64_t directScratchBytes(int ar, int ac, int br, int bc, char mode) {
    if (ar <= 0 || ac <= 0 || br <= 0 || bc <= 0) return 0;
    if (mode == 'v' && (ar < br || ac < bc)) return 0;
    if (mode != 'f' && mode != 's' && mode != 'v') return 0;
    const uint64_t kernel = times({side(br), side(bc), 4});
    uint64_t bytes = kernel;
    if (mode == 'f') bytes = plus(bytes, times({side(int64_t{ar} + br - 1), side(int64_t{ac} + bc - 1), 4}));
    // Each worker's filter: a ring of kernel-rows-plus-a-few source rows
    // with the border added, a row of the border, and the kernel's
    // coefficients with their positions.
    const int64_t wide = int64_t{ac} + 2 * int64_t{bc};
    const uint64_t rows_held = side(int64_t{br} + 4);
    const uint64_t worker = plus({times({rows_held, side(wide), 4}), times({side(wide), 4}), times(kernel, 4)});
    return plus(bytes, times(side(cv::getNumThreads()), worker));
}

}  // namespace ocelo
