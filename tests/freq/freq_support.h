// Shared pieces of the frequency-domain tests: dense double-precision arrays,
// the direct convolution they are checked against, the window a mode letter
// cuts out, conversions to and from the matrices and images, and the two ways
// of handling reports.
#pragma once

#include <gtest/gtest.h>

#include "common/cv_owners.h"
#include "common/erro_scopes.h"
#include "common/same_pixels.h"
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ocelo/freq.h"
#include "ocelo/matrix_conversions.h"
#include "vimbra/vimbra.h"

namespace freqtest {

using testcommon::RecordErros;
using testcommon::ThrowErros;
using testcommon::OwnedMat;
using testcommon::samePixels;

using cd = std::complex<double>;

/// rows x cols complex doubles, row-major.
struct Array2 {
    int rows = 0;
    int cols = 0;
    std::vector<cd> v;

    Array2() = default;
    Array2(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * static_cast<size_t>(c)) {}
    cd& operator()(int i, int j) { return v[static_cast<size_t>(i) * cols + j]; }
    const cd& operator()(int i, int j) const { return v[static_cast<size_t>(i) * cols + j]; }
};

/// Values uniform in [-1, 1]; the imaginary components stay zero for a real array.
inline Array2 randomArray(int rows, int cols, bool complex, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Array2 x(rows, cols);
    for (cd& e : x.v) {
        const double re = u(rng);
        e = complex ? cd(re, u(rng)) : cd(re, 0.0);
    }
    // Stored as float by the library: round here so the reference sees the
    // same operands.
    for (cd& e : x.v) e = cd(static_cast<float>(e.real()), static_cast<float>(e.imag()));
    return x;
}

inline Array2 scaled(const Array2& x, cd factor) {
    Array2 y = x;
    for (cd& e : y.v) e *= factor;
    return y;
}

/// full(i, j) = sum over (m, n) of a(m, n) * b(i - m, j - n).
inline Array2 directFull(const Array2& a, const Array2& b) {
    Array2 full(a.rows + b.rows - 1, a.cols + b.cols - 1);
    for (int m = 0; m < a.rows; ++m)
        for (int n = 0; n < a.cols; ++n) {
            const cd am = a(m, n);
            for (int p = 0; p < b.rows; ++p)
                for (int q = 0; q < b.cols; ++q) full(m + p, n + q) += am * b(p, q);
        }
    return full;
}

inline Array2 subArray(const Array2& x, int row0, int col0, int rows, int cols) {
    Array2 y(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) y(i, j) = x(row0 + i, col0 + j);
    return y;
}

/// The window of `full` for mode 'f', 's' or 'v' (the matrix rule, which
/// also takes B larger than A) for operands ar x ac and br x bc.
inline Array2 modeWindow(const Array2& full, char mode, int ar, int ac, int br, int bc) {
    switch (mode) {
        case 'f':
            return full;
        case 's':
            return subArray(full, br / 2, bc / 2, ar, ac);
        default:
            return subArray(full, std::min(ar, br) - 1, std::min(ac, bc) - 1, std::abs(ar - br) + 1,
                            std::abs(ac - bc) + 1);
    }
}

/// The valid window: B wholly inside A.
inline Array2 validWindow(const Array2& full, const Array2& a, const Array2& b) {
    return subArray(full, b.rows - 1, b.cols - 1, a.rows - b.rows + 1, a.cols - b.cols + 1);
}

inline double sumAbs(const Array2& x) {
    double s = 0;
    for (const cd& e : x.v) s += std::abs(e);
    return s;
}

inline double maxAbs(const Array2& x) {
    double s = 0;
    for (const cd& e : x.v) s = std::max(s, std::abs(e));
    return s;
}

/// Allowed error of a single-precision transform convolution: a small part
/// of the bound sum|A| * max|B| on every element of the full result.
inline double convTolerance(const Array2& a, const Array2& b) { return 2e-6 * sumAbs(a) * maxAbs(b) + 1e-6; }

/// Checks size and every element within `tolerance`, naming the worst one.
inline ::testing::AssertionResult closeTo(const Array2& actual, const Array2& expected, double tolerance) {
    if (actual.rows != expected.rows || actual.cols != expected.cols) {
        return ::testing::AssertionFailure() << "size " << actual.rows << " x " << actual.cols << ", expected "
                                             << expected.rows << " x " << expected.cols;
    }
    double worst = 0;
    int wi = 0, wj = 0;
    for (int i = 0; i < actual.rows; ++i)
        for (int j = 0; j < actual.cols; ++j) {
            const double d = std::abs(actual(i, j) - expected(i, j));
            if (std::isnan(d)) {
                return ::testing::AssertionFailure() << "element (" << i << ", " << j << ") is " << actual(i, j);
            }
            if (d > worst) {
                worst = d;
                wi = i;
                wj = j;
            }
        }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "element (" << wi << ", " << wj << ") is " << actual(wi, wj)
                                         << ", expected " << expected(wi, wj) << " (difference " << worst
                                         << ", tolerance " << tolerance << ")";
}

/// CV_32FC1 (real components only) or CV_32FC2 matrix holding `x`.
inline OwnedMat toMat(const Array2& x, int type) {
    OwnedMat m(cvCreateMat(x.rows, x.cols, type));
    for (int i = 0; i < x.rows; ++i) {
        float* row = reinterpret_cast<float*>(m.get()->data.ptr + static_cast<size_t>(i) * m.get()->step);
        for (int j = 0; j < x.cols; ++j) {
            if (type == CV_32FC1) {
                row[j] = static_cast<float>(x(i, j).real());
            } else {
                row[2 * j] = static_cast<float>(x(i, j).real());
                row[2 * j + 1] = static_cast<float>(x(i, j).imag());
            }
        }
    }
    return m;
}

inline OwnedMat realMat(const Array2& x) { return toMat(x, CV_32FC1); }
inline OwnedMat complexMat(const Array2& x) { return toMat(x, CV_32FC2); }

/// rows x cols matrix of any type with every channel 1; no elements for a
/// zero size (made through the image conversion, as an empty image gives).
inline OwnedMat onesMat(int rows, int cols, int type) {
    if (rows == 0 || cols == 0) {
        return OwnedMat(type == CV_32FC1 ? IMGFLT2zk(IMGFLT(rows, cols)) : IMGCPX2zk(IMGCPX(rows, cols)));
    }
    OwnedMat m(cvCreateMat(rows, cols, type));
    cvSet(m.get(), cvScalarAll(1.0));
    return m;
}

/// The values of a CV_32FC1 or CV_32FC2 matrix.
inline Array2 fromMat(const CvMat* m) {
    Array2 x(m->rows, m->cols);
    const bool complex = CV_MAT_TYPE(m->type) == CV_32FC2;
    for (int i = 0; i < m->rows; ++i) {
        const float* row = reinterpret_cast<const float*>(m->data.ptr + static_cast<size_t>(i) * m->step);
        for (int j = 0; j < m->cols; ++j) x(i, j) = complex ? cd(row[2 * j], row[2 * j + 1]) : cd(row[j], 0.0);
    }
    return x;
}

inline IMGFLT toIMGFLT(const Array2& x) {
    IMGFLT image(x.rows, x.cols);
    for (int i = 0; i < x.rows; ++i)
        for (int j = 0; j < x.cols; ++j) image(i, j) = static_cast<float>(x(i, j).real());
    return image;
}

inline IMGCPX toIMGCPX(const Array2& x) {
    IMGCPX image(x.rows, x.cols);
    for (int i = 0; i < x.rows; ++i)
        for (int j = 0; j < x.cols; ++j)
            image(i, j) = std::complex<float>(static_cast<float>(x(i, j).real()), static_cast<float>(x(i, j).imag()));
    return image;
}

template <class Image>
Array2 fromImage(const Image& image) {
    Array2 x(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) x(i, j) = cd(image(i, j));
    return x;
}



/// A call that must fail with `message`. `call` runs the operation and
/// returns true when its output is what a failed call leaves (a null
/// matrix, an empty image, untouched results); it releases whatever the
/// operation returned.
struct FailingCall {
    const char* name;
    const char* message;
    std::function<bool()> call;
};

/// Under the default handler the call throws Erro with the message; under a
/// handler that returns, the call returns with the failure output and
/// exactly that one report.
inline void expectFailsInBothErroModes(const FailingCall& c) {
    SCOPED_TRACE(c.name);
    {
        ThrowErros throwing;
        try {
            c.call();
            ADD_FAILURE() << "no Erro thrown";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    {
        RecordErros recording;
        EXPECT_TRUE(c.call()) << "output of the failed call";
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{c.message});
    }
}

/// True after releasing `result`, when it is null.
inline bool isNull(CvMat* result) {
    OwnedMat owned(result);
    return !owned;
}

template <class Image>
bool isEmptyImage(const Image& image) {
    return image.rows() == 0 && image.cols() == 0;
}

}  // namespace freqtest
