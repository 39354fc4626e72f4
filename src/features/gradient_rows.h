// Sobel gradients of a band of rows, shared by zkGradiente and the circle
// transform, which keeps only a band at a time.
#pragma once

#include <opencv2/core.hpp>

#include <complex>

namespace ocelo {

/// Rows per band: a fixed number, so that the bands never depend on the
/// thread count.
constexpr int kGradientBandRows = 64;

/// Rows [top, bottom) of the gradient of `source` (an 8-bit one-channel
/// matrix over the whole image) with Sobel `aperture`, borders replicated:
/// (Gx, -Gy) for row i, column j at out[(i - top) * cols + j]. The values are
/// those of one call over the whole image, exact, with +0 for a zero
/// derivative. An aperture that OpenCV refuses raises cv::Exception.
void gradientRows(const cv::Mat& source, int aperture, int top, int bottom, std::complex<float>* out);

/// An image without pixels is refused by OpenCV's Sobel as before the
/// gradient went by bands (cv::Exception); other images pass.
void refuseEmpty(const cv::Mat& source, int aperture);

}  // namespace ocelo
