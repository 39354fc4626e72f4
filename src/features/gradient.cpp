// The Sobel gradient as a complex image, imaginary axis up the image, its
// bands of rows differentiated in parallel straight into the result.
#include <opencv2/core/utility.hpp>

#include <algorithm>

#include "bridge/memory_budget.h"
#include "bridge/pool.h"
#include "features/gradient_rows.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

IMGCPX zkGradiente(IMGGRY image, int aperture) {
    if (!ocelo::withinBudget("zkGradiente", zkMemoriaGradiente(image.rows(), image.cols()))) return IMGCPX();
    const cv::Mat source(image.rows(), image.cols(), CV_8UC1, image.data());
    ocelo::refuseEmpty(source, aperture);
    IMGCPX gradient;
    // Every element is written below.
    gradient.resizeUninitialised(image.rows(), image.cols());
    const int rows = image.rows();
    const int bands = (rows + ocelo::kGradientBandRows - 1) / ocelo::kGradientBandRows;
    // An aperture that OpenCV refuses raises cv::Exception in the bands;
    // parallelFor hands it to the caller once every band has ended.
    ocelo::parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int top = b * ocelo::kGradientBandRows;
            const int bottom = std::min(rows, top + ocelo::kGradientBandRows);
            ocelo::gradientRows(source, aperture, top, bottom, gradient.row(top));
        }
    });
    return gradient;
}
