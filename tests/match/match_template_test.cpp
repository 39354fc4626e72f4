// zkMatchTemplate on float and grey images: result size and agreement with
// OpenCV's C++ cv::matchTemplate for all six methods, including templates
// of the image's size and of one pixel, and OpenCV's own exception for
// templates larger than the image and unknown methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "match/match_support.h"

namespace {

using namespace matchtest;

struct Sizes {
    int image_rows, image_cols, templ_rows, templ_cols;
};

const Sizes kSizes[] = {
    {23, 31, 5, 8},    // ordinary
    {20, 17, 20, 17},  // the image's size: one score
    {13, 11, 1, 1},    // one pixel: a score per image pixel
    {12, 15, 12, 3},   // as tall as the image
    {9, 14, 4, 14},    // as wide as the image
};

std::string describe(const Sizes& s, int method) {
    return std::to_string(s.image_rows) + "x" + std::to_string(s.image_cols) + " image, " +
           std::to_string(s.templ_rows) + "x" + std::to_string(s.templ_cols) + " template, method " +
           std::to_string(method);
}

template <class Image>
void expectAgreement(const Image& image, const Image& templ, int method) {
    const IMGFLT scores = zkMatchTemplate(image, templ, method);
    const cv::Mat reference = cvMatch(image, templ, method);
    ASSERT_EQ(reference.rows, image.rows() - templ.rows() + 1);
    ASSERT_EQ(reference.cols, image.cols() - templ.cols() + 1);
    double largest = 0;
    for (int i = 0; i < reference.rows; ++i)
        for (int j = 0; j < reference.cols; ++j) {
            const float v = reference.at<float>(i, j);
            if (!std::isnan(v)) largest = std::max(largest, std::fabs(static_cast<double>(v)));
        }
    // The same OpenCV computation on the same data: differences only at the
    // last bits of the largest values.
    EXPECT_TRUE(scoresMatch(
        scores, reference.rows, reference.cols, [&](int i, int j) { return reference.at<float>(i, j); },
        1e-6 * std::max(1.0, largest)));
}

TEST(MatchTemplate, FloatImagesAgreeWithOpenCVForEveryMethod) {
    std::mt19937 rng(31);
    for (const Sizes& s : kSizes) {
        const IMGFLT image = randomFloat(s.image_rows, s.image_cols, rng, -1.0f, 2.0f);
        const IMGFLT templ = randomFloat(s.templ_rows, s.templ_cols, rng, -1.0f, 2.0f);
        for (int method = 0; method <= 5; ++method) {
            SCOPED_TRACE(describe(s, method));
            expectAgreement(image, templ, method);
        }
    }
}

TEST(MatchTemplate, GreyImagesAgreeWithOpenCVOnEightBitData) {
    std::mt19937 rng(32);
    for (const Sizes& s : kSizes) {
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        for (int method = 0; method <= 5; ++method) {
            SCOPED_TRACE(describe(s, method));
            expectAgreement(image, templ, method);
        }
    }
}

TEST(MatchTemplate, LargerTemplatesAndUnknownMethodsThrowOpenCVExceptions) {
    struct Case {
        const char* name;
        Sizes sizes;
        int method;
    };
    const Case cases[] = {
        {"taller", {8, 10, 9, 3}, 5},       {"wider", {8, 10, 3, 11}, 0},   {"larger both ways", {8, 10, 9, 11}, 3},
        {"much larger", {4, 4, 12, 15}, 1}, {"method 6", {8, 10, 3, 3}, 6}, {"method -1", {8, 10, 3, 3}, -1},
    };
    std::mt19937 rng(34);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sizes& s = c.sizes;
        const IMGGRY image = randomGrey(s.image_rows, s.image_cols, rng);
        const IMGGRY templ = randomGrey(s.templ_rows, s.templ_cols, rng);
        EXPECT_THROW(zkMatchTemplate(image, templ, c.method), cv::Exception);
        EXPECT_THROW(zkMatchTemplate(IMGFLT(image), IMGFLT(templ), c.method), cv::Exception);
    }
}

}  // namespace
