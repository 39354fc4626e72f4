// Random buffers and their distance from a reference, for the tests of the
// split and fused transforms against cvDFT.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

namespace paralleltest {

inline cv::Mat randomMat(int rows, int cols, int type, unsigned seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, -1.0, 1.0);
    return m;
}

// Largest |reference - actual| over rows 0 ... rows - 1, divided by the
// largest modulus of the reference there.
inline double relativeError(const cv::Mat& reference_values, const cv::Mat& actual_values, int rows) {
    cv::Mat reference, actual;
    reference_values.convertTo(reference, CV_MAKETYPE(CV_64F, reference_values.channels()));
    actual_values.convertTo(actual, CV_MAKETYPE(CV_64F, actual_values.channels()));
    double largest = 0.0;
    double worst = 0.0;
    for (int i = 0; i < rows; ++i) {
        const double* r = reference.ptr<double>(i);
        const double* a = actual.ptr<double>(i);
        for (int j = 0; j < reference.cols * reference.channels(); ++j) {
            largest = std::max(largest, std::fabs(r[j]));
            const double d = std::fabs(r[j] - a[j]);
            worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
        }
    }
    return largest > 0.0 ? worst / largest : worst;
}

}  // namespace paralleltest
