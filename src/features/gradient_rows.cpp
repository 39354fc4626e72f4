#include "features/gradient_rows.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ocelo {

void gradientRows(const cv::Mat& source, int aperture, int top, int bottom, std::complex<float>* out) {
    const int rows = bottom - top;
    const int cols = source.cols;
    // The two derivatives land in the two halves of each complex row of
    // `out`, then are interleaved in place.
    cv::Mat halves(rows, 2 * cols, CV_32FC1, reinterpret_cast<float*>(out));
    cv::Mat gx = halves.colRange(0, cols);
    cv::Mat gy = halves.colRange(cols, 2 * cols);
    // The band is a submatrix of the whole image, so OpenCV reads the rows
    // around it from the image and replicates only the image's own borders.
    // Float derivatives of 8-bit data are whole numbers below 2^24 (the 7 x 7
    // kernel reaches 163,200): exact whatever the order of the sums.
    const cv::Mat band = source.rowRange(top, bottom);
    cv::Sobel(band, gx, CV_32F, 1, 0, aperture, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(band, gy, CV_32F, 0, 1, aperture, 1, 0, cv::BORDER_REPLICATE);

    // Each row is interleaved through a copy of it. Adding +0 and
    // subtracting from +0 turn OpenCV's -0 into +0, so that a zero
    // derivative is +0 on both axes, as 16-bit derivatives gave.
    std::vector<float> row(2 * static_cast<size_t>(cols));
    for (int i = 0; i < rows; ++i) {
        std::complex<float>* line = out + static_cast<size_t>(i) * cols;
        const float* in = reinterpret_cast<const float*>(line);
        std::copy(in, in + 2 * static_cast<size_t>(cols), row.begin());
        const float* x = row.data();
        const float* y = row.data() + cols;
        for (int j = 0; j < cols; ++j) line[j] = {x[j] + 0.0f, 0.0f - y[j]};
    }
}

void refuseEmpty(const cv::Mat& source, int aperture) {
    if (!source.empty()) return;
    cv::Mat derivative;
    cv::Sobel(source, derivative, CV_32F, 1, 0, aperture, 1, 0, cv::BORDER_REPLICATE);
}

}  // namespace ocelo
