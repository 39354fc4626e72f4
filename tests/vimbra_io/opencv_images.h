// Images that OpenCV decoded, as the image library's classes, for comparing
// what both libraries read.
#pragma once

#include <opencv2/core.hpp>

#include "vimbra/vimbra.h"

namespace io_test {

inline IMGGRY greyFromMat(const cv::Mat& m) {
    IMGGRY image(m.rows, m.cols);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) image(i, j) = m.at<uint8_t>(i, j);
    return image;
}

/// From OpenCV's blue, green, red order.
inline IMGCOR colourFromMat(const cv::Mat& m) {
    IMGCOR image(m.rows, m.cols);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) {
            const cv::Vec3b v = m.at<cv::Vec3b>(i, j);
            image(i, j) = COR{v[2], v[1], v[0]};
        }
    return image;
}

}  // namespace io_test
