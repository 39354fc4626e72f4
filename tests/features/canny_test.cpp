// zkCanny: edges of a filled square, agreement with cv::Canny, thresholds
// beyond OpenCV's int range and NaN thresholds.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <string>
#include <vector>

#include "features/features_support.h"

namespace {

using namespace featurestest;

TEST(Canny, FilledSquareIsMarkedOnlyAlongItsBorder) {
    // White square on rows and columns 20 ... 39 of a black 60 x 60 image.
    const IMGGRY image = greyFrom(60, 60, [](int i, int j) { return i >= 20 && i < 40 && j >= 20 && j < 40 ? 255 : 0; });
    const IMGBIN edges = zkCanny(image, 50, 150, 3);
    ASSERT_EQ(edges.rows(), 60);
    ASSERT_EQ(edges.cols(), 60);
    // The outline lies between pixels 19 | 20 and 39 | 40 of each axis.
    auto nearLine = [](int v) { return (v >= 19 && v <= 20) || (v >= 39 && v <= 40); };
    auto alongSide = [](int v) { return v >= 19 && v <= 40; };
    int set = 0;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) {
            if (!edges.get(i, j)) continue;
            ++set;
            const bool on_border = (nearLine(i) && alongSide(j)) || (nearLine(j) && alongSide(i));
            EXPECT_TRUE(on_border) << "edge at (" << i << ", " << j << ")";
        }
    // Every side is found along its whole length.
    for (int k = 21; k < 39; ++k) {
        EXPECT_TRUE(edges.get(19, k) || edges.get(20, k)) << "top side, column " << k;
        EXPECT_TRUE(edges.get(39, k) || edges.get(40, k)) << "bottom side, column " << k;
        EXPECT_TRUE(edges.get(k, 19) || edges.get(k, 20)) << "left side, row " << k;
        EXPECT_TRUE(edges.get(k, 39) || edges.get(k, 40)) << "right side, row " << k;
    }
    EXPECT_LT(set, 4 * 2 * 22);
}

TEST(Canny, ConstantImageHasNoEdges) {
    const IMGBIN edges = zkCanny(greyFrom(15, 40, [](int, int) { return 128; }), 10, 30, 3);
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 40; ++j) ASSERT_FALSE(edges.get(i, j));
}

TEST(Canny, MatchesOpenCvCanny) {
    struct Case {
        double low, high;
        int aperture;
    };
    const Case cases[] = {{40, 120, 3}, {100, 300, 5}, {20, 60, 3}};
    // Widths with a part word at the end of each row, of whole words only,
    // and of less than one word; heights of one and of several bands.
    struct Size {
        int rows, cols;
    };
    const Size sizes[] = {{48, 70}, {40, 64}, {150, 31}};
    for (const Size& size : sizes) {
        IMGGRY image = randomGrey(size.rows, size.cols, 3 + size.cols);
        cv::Mat blurred;
        cv::GaussianBlur(view(image), blurred, cv::Size(5, 5), 1.5);
        image = greyFromMat(blurred);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << size.rows << " x " << size.cols << ", aperture " << c.aperture);
            cv::Mat expected;
            cv::Canny(view(image), expected, c.low, c.high, c.aperture);
            const IMGBIN edges = zkCanny(image, c.low, c.high, c.aperture);
            ASSERT_EQ(edges.rows(), size.rows);
            ASSERT_EQ(edges.cols(), size.cols);
            int count = 0;
            for (int i = 0; i < size.rows; ++i)
                for (int j = 0; j < size.cols; ++j) {
                    ASSERT_EQ(edges.get(i, j), expected.at<uint8_t>(i, j) != 0) << i << ", " << j;
                    count += edges.get(i, j);
                }
            EXPECT_GT(count, 0);
            // The unused bits of each row's last word stay clear.
            const int spare = 32 * edges.words() - size.cols;
            for (int i = 0; spare > 0 && i < size.rows; ++i) {
                EXPECT_EQ(edges.row(i)[edges.words() - 1] & ((1u << spare) - 1), 0u) << "row " << i;
            }
        }
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// A softened random image: edges of every strength and direction.
IMGGRY softened(int rows, int cols, unsigned seed) {
    IMGGRY image = randomGrey(rows, cols, seed);
    cv::Mat blurred;
    cv::GaussianBlur(view(image), blurred, cv::Size(5, 5), 1.0);
    return greyFromMat(blurred);
}

TEST(Canny, ThresholdsBeyondTheIntRangeKeepTheirMeaning) {
    // OpenCV turns the thresholds into ints: 1e10 wrapped round and marked
    // every edge that 0 marks. Each case has a threshold pair of the same
    // meaning within the int range: no gradient magnitude of an 8-bit image
    // reaches 1e9, and none lies below 0.
    struct Case {
        double low, high;
        double same_low, same_high;
        int aperture;
    };
    const Case cases[] = {
        {1e10, 2e10, 1e9, 1e9, 3},      {3e9, 3e9, 1e9, 1e9, 5},       {10, 1e10, 10, 1e9, 3},
        {kInf, kInf, 1e9, 1e9, 3},      {20, kInf, 20, 1e9, 7},        {-1e10, -1e10, -1, -1, 3},
        {-3e9, 60, -1, 60, 5},          {-kInf, 40, -1, 40, 3},        {-kInf, -kInf, -1, -1, 7},
    };
    IMGGRY image = softened(40, 50, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << ", " << c.high << ", aperture " << c.aperture);
        cv::Mat expected;
        cv::Canny(view(image), expected, c.same_low, c.same_high, c.aperture);
        const IMGBIN edges = zkCanny(image, c.low, c.high, c.aperture);
        ASSERT_EQ(edges.rows(), 40);
        ASSERT_EQ(edges.cols(), 50);
        int count = 0;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 50; ++j) {
                ASSERT_EQ(edges.get(i, j), expected.at<uint8_t>(i, j) != 0) << i << ", " << j;
                count += edges.get(i, j);
            }
        // Thresholds above every magnitude mark nothing; below every one,
        // a good part of the image.
        if (c.same_high >= 1e9) {
            EXPECT_EQ(count, 0);
        } else if (c.same_high < 0) {
            EXPECT_GT(count, 40 * 50 / 10);
        }
    }
}

TEST(Canny, NanThresholdsAreReportedBeforeAnyWork) {
    const char message[] = "Erro zkCanny: limiar invalido";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> pairs[] = {{nan, 100}, {50, nan}, {nan, nan}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(::testing::Message() << p.first << ", " << p.second);
        {
            RecordErros recording;
            // Aperture 4, which OpenCV refuses, shows that OpenCV is not reached.
            const IMGBIN edges = zkCanny(softened(12, 14, 3), p.first, p.second, 4);
            EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{message});
            EXPECT_EQ(edges.rows(), 0);
            EXPECT_EQ(edges.cols(), 0);
        }
        ThrowErros throwing;
        try {
            zkCanny(softened(12, 14, 3), p.first, p.second, 3);
            ADD_FAILURE() << "no Erro thrown";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace
