// Shared pieces of the filter, pyramid and circle-transform tests: images
// made by hand or at random, views of them as OpenCV matrices for the C++
// reference functions, and running a call under either mode of erro.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "common/same_pixels.h"
#include "ocelo.h"

namespace featurestest {

using testcommon::randomColour;
using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::samePixels;

/// Pixel (i, j) = value(i, j), which must lie in 0 ... 255.
inline IMGGRY greyFrom(int rows, int cols, const std::function<int(int, int)>& value) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>(value(i, j));
    return image;
}

/// Views of the images' own pixels (no copy); the image must outlive them.
inline cv::Mat view(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }
inline cv::Mat view(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }

/// A colour image as an OpenCV blue, green, red matrix, and back.
inline cv::Mat toBgr(const IMGCOR& image) {
    cv::Mat bgr(image.rows(), image.cols(), CV_8UC3);
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            const COR& p = image(i, j);
            bgr.at<cv::Vec3b>(i, j) = cv::Vec3b(p.b, p.g, p.r);
        }
    return bgr;
}

inline IMGCOR fromBgr(const cv::Mat& bgr) {
    IMGCOR image(bgr.rows, bgr.cols);
    for (int i = 0; i < bgr.rows; ++i)
        for (int j = 0; j < bgr.cols; ++j) {
            const cv::Vec3b& p = bgr.at<cv::Vec3b>(i, j);
            image(i, j) = COR{p[2], p[1], p[0]};
        }
    return image;
}

inline IMGGRY fromGreyMat(const cv::Mat& grey) {
    IMGGRY image(grey.rows, grey.cols);
    for (int i = 0; i < grey.rows; ++i)
        for (int j = 0; j < grey.cols; ++j) image(i, j) = grey.at<uint8_t>(i, j);
    return image;
}

using testcommon::RecordErros;
using testcommon::ThrowErros;

}  // namespace featurestest
