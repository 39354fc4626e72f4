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
#include <limits>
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
template <class Image>
Image cutOut(const Image& image, int row, int col, int rows, int cols) {
    Image part(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) part(i, j) = image(row + i, col + j);
    return part;
}

/// Float data for the float forms: offset + range * u, u uniform in [0, 1),
/// except in a block of low contrast (rows and columns from a quarter to
/// three quarters of the image's) holding offset + range * (0.5 + 5e-4 u),
/// whose windows' standard deviations lie just above 1e-4 of the range.
inline IMGFLT lowContrastBlock(int rows, int cols, double offset, double range, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    IMGFLT image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const bool block = i >= rows / 4 && i < 3 * rows / 4 && j >= cols / 4 && j < 3 * cols / 4;
            const double value = block ? offset + range * (0.5 + 5e-4 * u(rng)) : offset + range * u(rng);
            image(i, j) = static_cast<float>(value);
        }
    return image;
}

/// Pixels 0 or 1, set with probability `density`.
inline IMGFLT zeroOne(int rows, int cols, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution set(density);
    IMGFLT image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = set(rng) ? 1.0f : 0.0f;
    return image;
}

/// The grey image's values as floats.
inline IMGFLT asFloat(const IMGGRY& image) {
    IMGFLT values(image.rows(), image.cols());
    for (int k = 0; k < image.total(); ++k) values.data()[k] = image.data()[k];
    return values;
}

/// The largest value less the smallest.
inline double rangeOf(const IMGFLT& image) {
    const auto [lo, hi] = std::minmax_element(image.data(), image.data() + image.total());
    return static_cast<double>(*hi) - static_cast<double>(*lo);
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
template <class Image>
int anchorRow(const Image& templ) {
    return (templ.rows() - 1) / 2;
}
template <class Image>
int anchorCol(const Image& templ) {
    return (templ.cols() - 1) / 2;
}

/// Zero-mean, unit-norm template weights in double precision; in mask mode
/// pixels of value 0 get weight 0 and stay out of the mean. For grey and
/// float templates.
template <class Image>
std::vector<double> directWeights(const Image& templ, bool mask) {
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

/// The Tr x Tc window of image pixel (i, j): the template's anchor over
/// (i, j), pixels outside the image counting as 0, row-major.
template <class Image>
std::vector<double> windowAt(const Image& image, int tr, int tc, int i, int j) {
    const int top = i - (tr - 1) / 2, left = j - (tc - 1) / 2;
    std::vector<double> window(static_cast<size_t>(tr) * tc);
    for (int u = 0; u < tr; ++u)
        for (int v = 0; v < tc; ++v) {
            const int r = top + u, c = left + v;
            const bool inside = r >= 0 && r < image.rows() && c >= 0 && c < image.cols();
            window[static_cast<size_t>(u) * tc + v] = inside ? static_cast<double>(image(r, c)) : 0.0;
        }
    return window;
}

/// A score straight from the definition, and the standard deviation of the
/// window's values it was formed from.
struct DirectScore {
    double score;
    double window_std;
};

/// The Pearson correlation of weights `w` with the window of (i, j), its
/// mean and spread over all Tr * Tc values: N / D, with epsilon added to
/// both (as the grey forms do) when `with_epsilon`. 0 for a constant window.
template <class Image>
DirectScore directPearson(const Image& image, int tr, int tc, const std::vector<double>& w, int i, int j,
                          bool with_epsilon) {
    const std::vector<double> window = windowAt(image, tr, tc, i, j);
    double sum = 0;
    for (double x : window) sum += x;
    const double mean = sum / static_cast<double>(window.size());
    // The window is centred before it meets the weights: their sum, 0 up to
    // rounding, would otherwise carry the window's mean into N, which at a
    // large offset is far more than N itself.
    double numerator = 0, spread = 0;
    for (size_t k = 0; k < window.size(); ++k) {
        numerator += w[k] * (window[k] - mean);
        spread += (window[k] - mean) * (window[k] - mean);
    }
    const double window_std = std::sqrt(spread / static_cast<double>(window.size()));
    if (spread == 0) return {0.0, 0.0};
    const double e = with_epsilon ? epsilon : 0.0;
    return {(e + numerator) / (e + std::sqrt(spread)), window_std};
}

/// The score at image pixel (i, j) of the grey forms, straight from the
/// definition: the template's anchor over (i, j), image pixels outside
/// counting as 0, and the window's mean and spread over all Tr * Tc values.
/// 0 for a constant window.
inline double directScore(const IMGGRY& image, const IMGGRY& templ, const std::vector<double>& w, int i, int j) {
    return directPearson(image, templ.rows(), templ.cols(), w, i, j, true).score;
}

inline double directScore(const IMGGRY& image, const IMGGRY& templ, bool mask, int i, int j) {
    return directScore(image, templ, directWeights(templ, mask), i, j);
}

/// The exact masked score at (i, j): means and norms over the pixels where
/// `mask` is not 0, of the template and of the window alike (outside pixels
/// counting as 0). 0 where the window's counted pixels are all equal, NaN
/// for a mask without pixels or a template constant under it.
template <class Image>
DirectScore directMaskedScore(const Image& image, const Image& templ, const IMGGRY& mask, int i, int j) {
    const int tr = templ.rows(), tc = templ.cols();
    const std::vector<double> window = windowAt(image, tr, tc, i, j);
    double t_sum = 0, w_sum = 0;
    int n = 0;
    for (int k = 0; k < tr * tc; ++k) {
        if (mask.data()[k] == 0) continue;
        t_sum += templ.data()[k];
        w_sum += window[k];
        ++n;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (n == 0) return {nan, 0.0};
    const double t_mean = t_sum / n, w_mean = w_sum / n;
    double numerator = 0, t_spread = 0, w_spread = 0;
    for (int k = 0; k < tr * tc; ++k) {
        if (mask.data()[k] == 0) continue;
        const double t = templ.data()[k] - t_mean, w = window[k] - w_mean;
        numerator += t * w;
        t_spread += t * t;
        w_spread += w * w;
    }
    const double window_std = std::sqrt(w_spread / n);
    if (t_spread == 0) return {nan, window_std};
    if (w_spread == 0) return {0.0, 0.0};
    return {numerator / std::sqrt(t_spread * w_spread), window_std};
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



/// Every pixel of `actual` (Ir x Ic) within `tolerance` of the reference
/// `expected(i, j)` wherever its window's standard deviation is at least
/// `least_std`; NaN only where NaN is expected. Names the worst pixel.
template <class Expected>
::testing::AssertionResult agreeWhereSpread(const IMGFLT& actual, int rows, int cols, Expected expected,
                                            double least_std, double tolerance) {
    if (actual.rows() != rows || actual.cols() != cols) {
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << " x " << actual.cols() << ", expected " << rows << " x " << cols;
    }
    double worst = -1;
    int wi = 0, wj = 0, compared = 0;
    double wexp = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const DirectScore e = expected(i, j);
            const double a = actual(i, j);
            if (std::isnan(e.score) || std::isnan(a)) {
                if (std::isnan(e.score) != std::isnan(a))
                    return ::testing::AssertionFailure()
                           << "pixel (" << i << ", " << j << ") is " << a << ", expected " << e.score;
                continue;
            }
            if (e.window_std < least_std) continue;
            ++compared;
            const double d = std::fabs(a - e.score);
            if (d > worst) {
                worst = d;
                wi = i;
                wj = j;
                wexp = e.score;
            }
        }
    if (compared == 0) return ::testing::AssertionFailure() << "no window of that spread";
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << wi << ", " << wj << ") is " << actual(wi, wj) << ", expected "
                                         << wexp << " (difference " << worst << ", tolerance " << tolerance << ")";
}

/// The best over `planes` score maps (scores_of(k) gives plane k's), as a
/// stack must keep it: from -infinity, a strictly greater score (or
/// modulus, with `absolute`) winning, so the lower plane stays among equal
/// scores and NaN never wins.
template <class ScoresOf>
void bestOfSeparateScores(int planes, int rows, int cols, bool absolute, ScoresOf&& scores_of, IMGFLT& best,
                          IMGSHT& number) {
    best = IMGFLT(rows, cols);
    best.fill(-std::numeric_limits<float>::infinity());
    number = IMGSHT(rows, cols);
    for (int k = 0; k < planes; ++k) {
        const IMGFLT scores = scores_of(k);
        for (int p = 0; p < scores.total(); ++p) {
            const float v = absolute ? std::fabs(scores.data()[p]) : scores.data()[p];
            if (v > best.data()[p]) {
                best.data()[p] = v;
                number.data()[p] = static_cast<int16_t>(k);
            }
        }
    }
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
