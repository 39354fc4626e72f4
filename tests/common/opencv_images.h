// The image library's images as OpenCV's C++ matrices and back, for tests
// that check against OpenCV's own functions or readers.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

#include "vimbra/vimbra.h"

namespace testcommon {

/// Copies: CV_8UC1, CV_32FC1, and CV_8UC3 in blue, green, red order.
inline cv::Mat toCv(const IMGGRY& image) {
    cv::Mat m(image.rows(), image.cols(), CV_8UC1);
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) m.at<uint8_t>(i, j) = image(i, j);
    return m;
}

inline cv::Mat toCv(const IMGFLT& image) {
    cv::Mat m(image.rows(), image.cols(), CV_32FC1);
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) m.at<float>(i, j) = image(i, j);
    return m;
}

inline cv::Mat toCv(const IMGCOR& image) {
    cv::Mat bgr(image.rows(), image.cols(), CV_8UC3);
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            const COR& p = image(i, j);
            bgr.at<cv::Vec3b>(i, j) = cv::Vec3b(p.b, p.g, p.r);
        }
    return bgr;
}

/// Views of the images' own pixels (no copy); the image must outlive them.
inline cv::Mat view(IMGGRY& image) { return cv::Mat(image.rows(), image.cols(), CV_8UC1, image.data()); }
inline cv::Mat view(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }

/// From a CV_8UC1 matrix.
inline IMGGRY greyFromMat(const cv::Mat& m) {
    IMGGRY image(m.rows, m.cols);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) image(i, j) = m.at<uint8_t>(i, j);
    return image;
}

/// From a CV_8UC3 matrix in blue, green, red order.
inline IMGCOR colourFromMat(const cv::Mat& m) {
    IMGCOR image(m.rows, m.cols);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) {
            const cv::Vec3b& v = m.at<cv::Vec3b>(i, j);
            image(i, j) = COR{v[2], v[1], v[0]};
        }
    return image;
}

}  // namespace testcommon
