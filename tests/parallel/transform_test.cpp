// The split 2-D transform against OpenCV's own cvDFT on the same data: the
// same layout (packed for real buffers, interleaved complex otherwise) and
// the same values up to float rounding, relative to the largest modulus.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include "freq/transform.h"
#include "spectra_support.h"

namespace {

using paralleltest::randomMat;
using paralleltest::relativeError;

struct Case {
    int rows;
    int cols;
    int type;     // CV_32FC1, CV_32FC2, CV_64FC1 or CV_64FC2
    int hint;     // data rows (forward) or rows needed (inverse); 0: all
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.rows << "x" << c.cols << (CV_MAT_CN(c.type) == 1 ? " real" : " complex")
               << (CV_MAT_DEPTH(c.type) == CV_64F ? " double" : " float") << " hint " << c.hint;
}

// Single precision; double-precision buffers must come within
// kDoubleTolerance, which no single-precision pass would. (OpenCV's own
// double-precision transforms lie up to about 1e-13 of the largest modulus
// from an exact one at these lengths.)
constexpr double kTolerance = 1e-6;
constexpr double kDoubleTolerance = 1e-12;

// The ways of running the transforms: the entries as the operations call
// them (one cvDFT call below the size where they split), or always in passes.
struct Transforms {
    void (*forward)(CvMat*, int);
    void (*inverse)(CvMat*, int);
    void (*multiply)(const CvMat*, const CvMat*, CvMat*);
};
const Transforms kEntries = {ocelo::forwardDft, ocelo::inverseDft, ocelo::multiplySpectra};
const Transforms kPasses = {ocelo::forwardDftInPasses, ocelo::inverseDftInPasses, ocelo::multiplySpectraInBands};

// The rows below the hint are filled with NaN: a split transform that read
// them would show it. The reference transforms the same data zero-extended,
// without any hint.
double forwardError(const Case& c, const Transforms& t) {
    const int data_rows = c.hint > 0 ? c.hint : c.rows;
    cv::Mat reference = randomMat(c.rows, c.cols, c.type, 7);
    reference.rowRange(data_rows, c.rows).setTo(0.0);
    cv::dft(reference, reference, 0);

    cv::Mat actual = randomMat(c.rows, c.cols, c.type, 7);
    // A one-column buffer holds its zeros, as cvDFT requires.
    actual.rowRange(data_rows, c.rows).setTo(c.cols > 1 ? std::nan("") : 0.0);
    CvMat header = cvMat(actual);
    t.forward(&header, c.hint);
    return relativeError(reference, actual, c.rows);
}

// Inverse of a spectrum (the forward transform of random data, so that a
// packed real spectrum is a true one), compared on the rows asked for.
double inverseError(const Case& c, const Transforms& t) {
    cv::Mat spectrum = randomMat(c.rows, c.cols, c.type, 11);
    cv::dft(spectrum, spectrum, 0);
    cv::Mat reference;
    cv::dft(spectrum, reference, cv::DFT_INVERSE | cv::DFT_SCALE);

    cv::Mat actual = spectrum.clone();
    CvMat header = cvMat(actual);
    t.inverse(&header, c.hint);
    return relativeError(reference, actual, c.hint > 0 ? c.hint : c.rows);
}

// The product of two true spectra (forward transforms of random data)
// against cvMulSpectrums on the same pair: the real columns of a packed
// spectrum are packed along the column and must not be taken as pairs.
double productError(const Case& c, const Transforms& t) {
    cv::Mat a = randomMat(c.rows, c.cols, c.type, 3);
    cv::Mat b = randomMat(c.rows, c.cols, c.type, 5);
    cv::dft(a, a, 0);
    cv::dft(b, b, 0);
    cv::Mat reference;
    cv::mulSpectrums(a, b, reference, 0);
    CvMat ha = cvMat(a);
    CvMat hb = cvMat(b);
    t.multiply(&ha, &hb, &hb);
    return relativeError(reference, b, c.rows);
}

void expectAllMatch(const Case& c, const Transforms& t) {
    const double tolerance = CV_MAT_DEPTH(c.type) == CV_64F ? kDoubleTolerance : kTolerance;
    EXPECT_LE(forwardError(c, t), tolerance) << "forward, " << c;
    EXPECT_LE(inverseError(c, t), tolerance) << "inverse, " << c;
    EXPECT_LE(productError(c, t), tolerance) << "product, " << c;
}

constexpr int kTypes[] = {CV_32FC1, CV_32FC2, CV_64FC1, CV_64FC2};

// Shapes as the operations meet them, through the entries: small ones
// that stay one cvDFT call, and large ones split over the pool.
TEST(Transform, EntriesMatchCvDft) {
    const int shapes[][3] = {
        // rows, cols, hint
        {1, 1000, 0},     {1000, 1, 0},     {1000, 1, 300},  {7, 5, 3},        {63, 2048, 40},
        {64, 1024, 0},    {64, 1024, 17},   {256, 256, 0},   {255, 257, 100},  {243, 625, 0},
        {625, 243, 201},  {270, 480, 0},    {480, 270, 479}, {1024, 1024, 513}, {1125, 2048, 1000},
        {270, 3000, 0},   {3000, 270, 2999}, {513, 1025, 1},
    };
    for (const auto& s : shapes)
        for (int type : kTypes) expectAllMatch({s[0], s[1], type, s[2]}, kEntries);
}

// The passes at every size that cvGetOptimalDFTSize returns for 1 ... 3000:
// as the column length of a real buffer (with a hint), as the row length of
// a real buffer of even and odd widths' packed rows, and of a complex one;
// and at sizes that are not optimal, one row, one column.
TEST(Transform, PassesMatchCvDftAtEveryOptimalSize) {
    for (int n = 1; n <= 3000; n = cv::getOptimalDFTSize(n + 1)) {
        for (int depth : {CV_32F, CV_64F}) {
            expectAllMatch({n, 6, CV_MAKETYPE(depth, 1), n / 2}, kPasses);
            expectAllMatch({3, n, CV_MAKETYPE(depth, 1), 0}, kPasses);
            expectAllMatch({5, n, CV_MAKETYPE(depth, 2), 2}, kPasses);
            expectAllMatch({n, 3, CV_MAKETYPE(depth, 2), 0}, kPasses);
        }
    }
    const int shapes[][3] = {{1, 1, 0}, {1, 7, 0}, {7, 1, 0}, {2, 2, 1}, {17, 19, 9}, {101, 2, 50}, {2, 101, 0}};
    for (const auto& s : shapes)
        for (int type : kTypes) expectAllMatch({s[0], s[1], type, s[2]}, kPasses);
}

}  // namespace
