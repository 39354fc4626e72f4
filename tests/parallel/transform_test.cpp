// The split 2-D transform against OpenCV's own cvDFT on the same data: the
// same layout (packed for real buffers, interleaved complex otherwise) and
// the same values up to float rounding, relative to the largest modulus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include "freq/transform.h"

namespace {

struct Case {
    int rows;
    int cols;
    int type;     // CV_32FC1 or CV_32FC2
    int hint;     // data rows (forward) or rows needed (inverse); 0: all
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.rows << "x" << c.cols << (c.type == CV_32FC1 ? " real" : " complex") << " hint " << c.hint;
}

cv::Mat randomMat(int rows, int cols, int type, unsigned seed) {
    cv::Mat m(rows, cols, type);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int i = 0; i < rows; ++i) {
        float* row = m.ptr<float>(i);
        for (int j = 0; j < cols * m.channels(); ++j) row[j] = value(rng);
    }
    return m;
}

// Largest |reference - actual| over rows 0 ... rows - 1, divided by the
// largest modulus of the reference there.
double relativeError(const cv::Mat& reference, const cv::Mat& actual, int rows) {
    double largest = 0.0;
    double worst = 0.0;
    for (int i = 0; i < rows; ++i) {
        const float* r = reference.ptr<float>(i);
        const float* a = actual.ptr<float>(i);
        for (int j = 0; j < reference.cols * reference.channels(); ++j) {
            largest = std::max(largest, std::fabs(static_cast<double>(r[j])));
            const double d = std::fabs(static_cast<double>(r[j]) - a[j]);
            worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
        }
    }
    return largest > 0.0 ? worst / largest : worst;
}

constexpr double kTolerance = 1e-6;

class TransformAgainstCvDft : public ::testing::TestWithParam<Case> {};

// The rows below the hint are filled with NaN: a split transform that read
// them would show it. The reference transforms the same data zero-extended,
// without any hint.
TEST_P(TransformAgainstCvDft, ForwardMatches) {
    const Case c = GetParam();
    const int data_rows = c.hint > 0 ? c.hint : c.rows;
    cv::Mat reference = randomMat(c.rows, c.cols, c.type, 7);
    reference.rowRange(data_rows, c.rows).setTo(0.0);
    cv::dft(reference, reference, 0);

    cv::Mat actual = randomMat(c.rows, c.cols, c.type, 7);
    // A one-column buffer holds its zeros, as cvDFT requires.
    actual.rowRange(data_rows, c.rows).setTo(c.cols > 1 ? std::nan("") : 0.0);
    CvMat header = cvMat(actual);
    ocelo::forwardDft(&header, c.hint);
    EXPECT_LE(relativeError(reference, actual, c.rows), kTolerance);
}

// Inverse of a spectrum (the forward transform of random data, so that a
// packed real spectrum is a true one), compared on the rows asked for.
TEST_P(TransformAgainstCvDft, InverseMatches) {
    const Case c = GetParam();
    cv::Mat spectrum = randomMat(c.rows, c.cols, c.type, 11);
    cv::dft(spectrum, spectrum, 0);
    cv::Mat reference;
    cv::dft(spectrum, reference, cv::DFT_INVERSE | cv::DFT_SCALE);

    cv::Mat actual = spectrum.clone();
    CvMat header = cvMat(actual);
    ocelo::inverseDft(&header, c.hint);
    EXPECT_LE(relativeError(reference, actual, c.hint > 0 ? c.hint : c.rows), kTolerance);
}

// The product of two true spectra (forward transforms of random data)
// against cvMulSpectrums on the same pair: the real columns of a packed
// spectrum are packed along the column and must not be taken as pairs.
TEST_P(TransformAgainstCvDft, ProductMatches) {
    const Case c = GetParam();
    cv::Mat a = randomMat(c.rows, c.cols, c.type, 3);
    cv::Mat b = randomMat(c.rows, c.cols, c.type, 5);
    cv::dft(a, a, 0);
    cv::dft(b, b, 0);
    cv::Mat reference;
    cv::mulSpectrums(a, b, reference, 0);
    CvMat ha = cvMat(a);
    CvMat hb = cvMat(b);
    ocelo::multiplySpectra(&ha, &hb, &hb);
    EXPECT_LE(relativeError(reference, b, c.rows), kTolerance);
}

std::vector<Case> cases() {
    std::vector<Case> table;
    const int shapes[][3] = {
        // rows, cols, hint
        {1, 1000, 0},     {1000, 1, 0},    {1000, 1, 300},  {7, 5, 3},       {63, 2048, 40},
        {64, 1024, 0},    {64, 1024, 17},  {256, 256, 0},   {255, 257, 100}, {243, 625, 0},
        {625, 243, 201},  {270, 480, 0},   {480, 270, 479}, {1024, 1024, 0}, {1024, 1024, 513},
        {1125, 2048, 1000}, {2187, 3000, 0}, {3000, 1458, 2999}, {513, 1025, 1},
    };
    for (const auto& s : shapes) {
        for (int type : {CV_32FC1, CV_32FC2}) table.push_back({s[0], s[1], type, s[2]});
    }
    // Every size that cvGetOptimalDFTSize returns for 1 ... 3000, as rows of
    // a real buffer with a hint and as columns of a complex one.
    for (int n = 1; n <= 3000; n = cv::getOptimalDFTSize(n + 1)) {
        table.push_back({n, 135, CV_32FC1, n / 2});
        table.push_back({192, n, CV_32FC2, 0});
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransformAgainstCvDft, ::testing::ValuesIn(cases()));

}  // namespace
