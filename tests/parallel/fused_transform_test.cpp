// The fused transforms (placement with the forward row pass; the forward
// column pass, the product and the inverse column pass in one) against
// cvDFT and cvMulSpectrums on the same data, against the unfused passes,
// and against themselves at other thread counts, to the bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include "freq/fused_transform.h"
#include "freq/transform.h"
#include "spectra_support.h"

namespace {

using paralleltest::randomMat;
using paralleltest::relativeError;

struct Case {
    int rows;
    int cols;
    int type;  // CV_32FC1, CV_32FC2, CV_64FC1 or CV_64FC2
    int hint;  // rows filled; 0: all
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.rows << "x" << c.cols << (CV_MAT_CN(c.type) == 1 ? " real" : " complex")
               << (CV_MAT_DEPTH(c.type) == CV_64F ? " double" : " float") << " hint " << c.hint;
}

double toleranceOf(int type) { return CV_MAT_DEPTH(type) == CV_64F ? 1e-12 : 1e-6; }
int rowsOf(const Case& c) { return c.hint > 0 && c.hint < c.rows ? c.hint : c.rows; }

using Forward = void (*)(CvMat*, int, const std::function<void(int, int)>&);

// The buffer starts as NaN, so a transform that read a row the filler had
// not written, or a row below the filled ones, would show it. The filler
// counts how often each row is written: every filled row exactly once.
const auto kCorrelatePasses = ocelo::correlateFilledInPasses;

cv::Mat filledForward(const Case& c, Forward forward, int threads) {
    const cv::Mat source = randomMat(c.rows, c.cols, c.type, 7);
    cv::Mat buffer(c.rows, c.cols, c.type, cv::Scalar::all(std::nan("")));
    std::vector<std::atomic<int>> writes(c.rows);
    const size_t row_bytes = static_cast<size_t>(c.cols) * source.elemSize();
    CvMat header = cvMat(buffer);
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    forward(&header, c.hint, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            std::memcpy(buffer.ptr(i), source.ptr(i), row_bytes);
            writes[i].fetch_add(1);
        }
    });
    cv::setNumThreads(previous);
    for (int i = 0; i < c.rows; ++i)
        EXPECT_EQ(i < rowsOf(c) ? 1 : 0, writes[i].load()) << "row " << i << ", " << c;
    return buffer;
}

void expectForwardMatches(const Case& c, Forward forward) {
    cv::Mat reference = randomMat(c.rows, c.cols, c.type, 7);
    reference.rowRange(rowsOf(c), c.rows).setTo(0.0);
    cv::dft(reference, reference, 0);
    const cv::Mat one = filledForward(c, forward, 1);
    EXPECT_LE(relativeError(reference, one, c.rows), toleranceOf(c.type)) << "forward, " << c;

    // The unfused path: the same rows placed first, then the passes.
    cv::Mat unfused = randomMat(c.rows, c.cols, c.type, 7);
    unfused.rowRange(rowsOf(c), c.rows).setTo(c.cols > 1 ? std::nan("") : 0.0);
    CvMat header = cvMat(unfused);
    ocelo::forwardDftInPasses(&header, c.hint);
    EXPECT_LE(relativeError(unfused, one, c.rows), toleranceOf(c.type)) << "forward against unfused, " << c;

    for (int threads : {3, 8}) {
        const cv::Mat many = filledForward(c, forward, threads);
        EXPECT_EQ(0, std::memcmp(one.data, many.data, one.total() * one.elemSize()))
            << "forward, " << threads << " threads, " << c;
    }
}

using Correlate = void (*)(CvMat*, int, const std::function<void(int, int)>&, const CvMat*, int, int);

// The rows of `source` up to `filled` placed in a NaN buffer through the
// filler, then correlated with `spectrum`, rows first ... needed - 1 of
// the result asked for.
cv::Mat correlated(const cv::Mat& source, int filled, const cv::Mat& spectrum, int first, int needed,
                   Correlate correlate, int threads) {
    cv::Mat buffer(source.size(), source.type(), cv::Scalar::all(std::nan("")));
    const size_t row_bytes = static_cast<size_t>(source.cols) * source.elemSize();
    CvMat header = cvMat(buffer);
    CvMat by = cvMat(spectrum);
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    correlate(&header, filled, [&](int first, int end) {
        for (int i = first; i < end; ++i) std::memcpy(buffer.ptr(i), source.ptr(i), row_bytes);
    }, &by, first, needed);
    cv::setNumThreads(previous);
    return buffer;
}

// c.hint is the rows filled; the rows needed, first ... needed - 1, are
// another range, so that the hints are told apart. Only those rows are
// compared: the rest is left undefined.
void expectCorrelateMatches(const Case& c, int first, int needed, Correlate correlate) {
    const cv::Mat source = randomMat(c.rows, c.cols, c.type, 9);
    cv::Mat spectrum = randomMat(c.rows, c.cols, c.type, 10);
    cv::dft(spectrum, spectrum, 0);
    const int filled = rowsOf(c);
    const int out_rows = needed > 0 && needed < c.rows ? needed : c.rows;
    const auto asked = [&](const cv::Mat& m) { return m.rowRange(first, out_rows); };
    const auto same = [&](const cv::Mat& a, const cv::Mat& b) {
        return std::memcmp(a.ptr(first), b.ptr(first), static_cast<size_t>(out_rows - first) * a.step) == 0;
    };

    cv::Mat reference = source.clone();
    reference.rowRange(filled, c.rows).setTo(0.0);
    cv::dft(reference, reference, 0);
    cv::mulSpectrums(reference, spectrum, reference, 0);
    cv::dft(reference, reference, cv::DFT_INVERSE | cv::DFT_SCALE);
    const cv::Mat one = correlated(source, c.hint, spectrum, first, needed, correlate, 1);
    EXPECT_LE(relativeError(asked(reference), asked(one), out_rows - first), toleranceOf(c.type))
        << "correlate, rows " << first << " ... " << needed << ", " << c;

    // The unfused passes give the same bits: the product and the column
    // transforms see the same values either way.
    cv::Mat unfused = source.clone();
    unfused.rowRange(filled, c.rows).setTo(c.cols > 1 ? std::nan("") : 0.0);
    CvMat hu = cvMat(unfused);
    CvMat hs = cvMat(spectrum);
    ocelo::forwardDftInPasses(&hu, c.hint);
    ocelo::multiplySpectraInBands(&hu, &hs, &hu);
    ocelo::inverseDftInPasses(&hu, needed);
    if (correlate == kCorrelatePasses) {
        EXPECT_TRUE(same(one, unfused)) << "correlate against unfused, rows " << first << " ... " << needed << ", "
                                        << c;
    }

    for (int threads : {3, 8}) {
        const cv::Mat many = correlated(source, c.hint, spectrum, first, needed, correlate, threads);
        EXPECT_TRUE(same(one, many)) << "correlate, " << threads << " threads, " << c;
    }
}

constexpr int kTypes[] = {CV_32FC1, CV_32FC2, CV_64FC1, CV_64FC2};

// Shapes as the operations meet them, through the entries: small ones that
// stay one cvDFT call, one column, odd and even widths, and large ones
// split into passes with bands and blocks that end short.
TEST(FusedTransform, EntriesMatchCvDft) {
    const int shapes[][3] = {
        // rows, cols, hint
        {1, 1000, 0},    {1000, 1, 300}, {7, 5, 3},        {63, 2048, 40},  {256, 256, 0},
        {255, 257, 100}, {625, 243, 201}, {480, 270, 479}, {1125, 1125, 1056}, {270, 3000, 17},
    };
    for (const auto& s : shapes)
        for (int type : kTypes) {
            expectForwardMatches({s[0], s[1], type, s[2]}, ocelo::forwardDftOfFilled);
            for (int first : {0, s[2] / 3})
                expectCorrelateMatches({s[0], s[1], type, s[2]}, first, s[0] - s[2] / 2, ocelo::correlateFilled);
        }
}

// The passes at sizes too small to be split through the entries, where one
// band, one block or the packed real columns are all there is.
TEST(FusedTransform, PassesMatchCvDftAtSmallSizes) {
    const int shapes[][3] = {{1, 1, 0}, {1, 7, 0}, {7, 1, 3}, {2, 2, 1},   {17, 19, 9},
                             {101, 2, 50}, {2, 101, 0}, {40, 36, 33}, {33, 100, 0}, {18, 65, 17}};
    for (const auto& s : shapes)
        for (int type : kTypes) {
            expectForwardMatches({s[0], s[1], type, s[2]}, ocelo::forwardDftOfFilledInPasses);
            for (int first : {0, s[2] / 3})
                expectCorrelateMatches({s[0], s[1], type, s[2]}, first, s[0] - s[2] / 2, kCorrelatePasses);
        }
}

}  // namespace
