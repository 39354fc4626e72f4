// Shared pieces of the template-matching tests: random and cut-out images,
// the direct double-precision cross-correlation the scores are checked
// against, OpenCV's C++ matching on the same data, comparison of score
// images, and the two ways of handling reports.
#pragma once

#include <gtest/gtest.h>

#include "common/erro_scopes.h"
#include "common/opencv_images.h"
#include "common/random_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "ocelo/match.h"
#include "vimbra/vimbra.h"

namespace matchtest {

using testcommon::RecordErros;
using testcommon::ThrowErros;
using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::toCv;

/// The rows x cols block of `image` whose top-left pixel is (row, col).
inline IMGGRY cutOut(const IMGGRY& image, int row, int col, int rows, int cols) {
    IMGGRY part(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) part(i, j) = image(row + i, col + j);
    return part;
}

/// 255 minus every pixel.
inline IMGGRY inverted(const IMGGRY& image) {
    IMGGRY out(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) out(i, j) = static_cast<uint8_t>(255 - image(i, j));
    return out;
}

inline IMGGRY constantGrey(int rows, int cols, uint8_t value) {
    IMGGRY image(rows, cols);
    image.fill(value);
    return image;
}

/// A 4 x 4 image whose top-left 3 x 3 block, taken as the template, scored
/// 1 + 4.8e-7 at pixel (1, 1) through the rounding of the single-precision
/// numerator (and 255 minus that block -1 - 4.8e-7), before scores were
/// clamped to [-1, 1].
inline IMGGRY roundingPastOneImage() {
    static const uint8_t pixels[16] = {254, 189, 194, 145, 222, 215, 252, 211,
                                       186, 107, 239, 239, 45,  131, 139, 180};
    IMGGRY image(4, 4);
    for (int k = 0; k < 16; ++k) image.data()[k] = pixels[k];
    return image;
}

/// The template pixel that lies over the scored pixel: ((Tr - 1) / 2, (Tc - 1) / 2).
inline int anchorRow(const IMGGRY& templ) { return (templ.rows() - 1) / 2; }
inline int anchorCol(const IMGGRY& templ) { return (templ.cols() - 1) / 2; }

/// Zero-mean, unit-norm template weights in double precision; in mask mode
/// pixels of value 0 get weight 0 and stay out of the mean.
inline std::vector<double> directWeights(const IMGGRY& templ, bool mask) {
    double sum = 0;
    int counted = 0;
    for (int u = 0; u < templ.rows(); ++u)
        for (int v = 0; v < templ.cols(); ++v) {
            if (mask && templ(u, v) == 0) continue;
            sum += templ(u, v);
            ++counted;
        }
    const double mean = sum / counted;
    std::vector<double> w(static_cast<size_t>(templ.rows()) * templ.cols());
    double squares = 0;
    for (int u = 0; u < templ.rows(); ++u)
        for (int v = 0; v < templ.cols(); ++v) {
            const double x = (mask && templ(u, v) == 0) ? 0.0 : templ(u, v) - mean;
            w[static_cast<size_t>(u) * templ.cols() + v] = x;
            squares += x * x;
        }
    const double norm = std::sqrt(squares);
    for (double& x : w) x /= norm;
    return w;
}

/// The score at image pixel (i, j), straight from the definition: the
/// template's anchor over (i, j), image pixels outside counting as 0, and the
/// window's mean and spread over all Tr * Tc values. 0 for a constant window.
inline double directScore(const IMGGRY& image, const IMGGRY& templ, const std::vector<double>& w, int i, int j) {
    const int tr = templ.rows(), tc = templ.cols();
    const int top = i - anchorRow(templ), left = j - anchorCol(templ);
    std::vector<double> window(static_cast<size_t>(tr) * tc);
    for (int u = 0; u < tr; ++u)
        for (int v = 0; v < tc; ++v) {
            const int r = top + u, c = left + v;
            const bool inside = r >= 0 && r < image.rows() && c >= 0 && c < image.cols();
            window[static_cast<size_t>(u) * tc + v] = inside ? image(r, c) : 0.0;
        }
    double numerator = 0, sum = 0;
    for (size_t k = 0; k < window.size(); ++k) {
        numerator += w[k] * window[k];
        sum += window[k];
    }
    const double mean = sum / static_cast<double>(window.size());
    double spread = 0;
    for (double x : window) spread += (x - mean) * (x - mean);
    if (spread == 0) return 0.0;
    return (epsilon + numerator) / (epsilon + std::sqrt(spread));
}

inline double directScore(const IMGGRY& image, const IMGGRY& templ, bool mask, int i, int j) {
    return directScore(image, templ, directWeights(templ, mask), i, j);
}

/// OpenCV's C++ template matching of the same data.
template <class Image>
cv::Mat cvMatch(const Image& image, const Image& templ, int method) {
    cv::Mat result;
    cv::matchTemplate(toCv(image), toCv(templ), result, method);
    return result;
}

/// Every pixel of `actual` agrees with the double `expected(i, j)` within
/// `tolerance`; NaN only where NaN is expected. Names the worst pixel.
template <class Expected>
::testing::AssertionResult scoresMatch(const IMGFLT& actual, int rows, int cols, Expected expected, double tolerance) {
    if (actual.rows() != rows || actual.cols() != cols) {
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << " x " << actual.cols() << ", expected " << rows << " x " << cols;
    }
    double worst = -1;
    int wi = 0, wj = 0;
    double wexp = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const double e = expected(i, j);
            const double a = actual(i, j);
            if (std::isnan(e) != std::isnan(a)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << i << ", " << j << ") is " << a << ", expected " << e;
            }
            if (std::isnan(e)) continue;
            const double d = std::fabs(a - e);
            if (d > worst) {
                worst = d;
                wi = i;
                wj = j;
                wexp = e;
            }
        }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << wi << ", " << wj << ") is " << actual(wi, wj) << ", expected "
                                         << wexp << " (difference " << worst << ", tolerance " << tolerance << ")";
}



/// Runs `call` under the default handler, where it must throw Erro with
/// `message`.
template <class Call>
void expectThrowsErro(const char* message, Call call) {
    ThrowErros throwing;
    try {
        call();
        ADD_FAILURE() << "no Erro thrown";
    } catch (const Erro& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

}  // namespace matchtest
