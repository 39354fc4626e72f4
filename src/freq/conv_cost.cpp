// Direct sums cost in proportion to the result's pixels times the kernel's
// elements; the transforms in proportion to M N log2(M N) of their buffers
// (three transforms) plus M N (placing, the product, the copy out). Each
// path also has a fixed part. The constants were fitted by least squares to
// times of both paths over a grid of image and kernel sizes and modes
// (bench/conv_cost_fit.cpp).
#include "freq/conv_cost.h"

#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

namespace ocelo {

namespace {

// Milliseconds per unit, from bench/conv_cost_fit.cpp at 8 threads. The
// choice follows the sizes alone, never the thread count, so that a result
// is the same whatever cv::setNumThreads says.
constexpr double kDirectPerProduct = 6.151e-9;
constexpr double kDirectPerPixel = 4.437e-7;
constexpr double kDirectFixed = 0.003379;
constexpr double kTransformPerButterfly = 2.335e-7;
constexpr double kTransformFixed = 0.168;

}  // namespace

ConvCost convCost(int ar, int ac, int br, int bc, char mode) {
    double out_rows = ar, out_cols = ac;
    int need_rows = ar + br - 1, need_cols = ac + bc - 1;
    if (mode == 'f') {
        out_rows = need_rows;
        out_cols = need_cols;
    } else if (mode == 'v') {
        out_rows = ar - br + 1;
        out_cols = ac - bc + 1;
        need_rows = ar;
        need_cols = ac;
    }
    const double pixels = out_rows * out_cols;
    const double products = pixels * static_cast<double>(br) * bc;
    const double points =
        static_cast<double>(cv::getOptimalDFTSize(need_rows)) * static_cast<double>(cv::getOptimalDFTSize(need_cols));
    ConvCost cost;
    cost.direct = kDirectFixed + kDirectPerPixel * pixels + kDirectPerProduct * products;
    cost.transform = kTransformFixed + kTransformPerButterfly * points * std::log2(points);
    return cost;
}

bool prefersDirect(int ar, int ac, int br, int bc, char mode) {
    const ConvCost cost = convCost(ar, ac, br, bc, mode);
    return cost.direct < cost.transform;
}

}  // namespace ocelo
