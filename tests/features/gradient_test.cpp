// zkGradiente: the sign convention (real part along the columns, imaginary
// part up the image) on ramps, every element against cv::Sobel, and the 7 x 7
// derivatives that need more than 16 bits.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <complex>

#include "features/features_support.h"

namespace {

using namespace featurestest;

struct Ramp {
    const char* name;
    int rows, cols;
    std::function<int(int, int)> value;
    float re, im;  // expected away from the borders with aperture 3
};

TEST(Gradient, RampsPointTheRealAxisAlongColumnsAndTheImaginaryAxisUp) {
    const Ramp ramps[] = {
        {"brighter to the right", 12, 20, [](int, int j) { return 10 * j; }, 80.0f, 0.0f},
        {"brighter to the left", 12, 20, [](int, int j) { return 10 * (19 - j); }, -80.0f, 0.0f},
        {"brighter downwards", 20, 12, [](int i, int) { return 10 * i; }, 0.0f, -80.0f},
        {"brighter upwards", 20, 12, [](int i, int) { return 10 * (19 - i); }, 0.0f, 80.0f},
        {"brighter down and right", 20, 20, [](int i, int j) { return 3 * i + 5 * j; }, 40.0f, -24.0f},
    };
    for (const Ramp& ramp : ramps) {
        SCOPED_TRACE(ramp.name);
        const IMGCPX g = zkGradiente(greyFrom(ramp.rows, ramp.cols, ramp.value), 3);
        ASSERT_EQ(g.rows(), ramp.rows);
        ASSERT_EQ(g.cols(), ramp.cols);
        for (int i = 1; i < ramp.rows - 1; ++i)
            for (int j = 1; j < ramp.cols - 1; ++j) {
                ASSERT_EQ(g(i, j).real(), ramp.re) << "at (" << i << ", " << j << ")";
                ASSERT_EQ(g(i, j).imag(), ramp.im) << "at (" << i << ", " << j << ")";
            }
    }
}

TEST(Gradient, ConstantImageHasNoGradientAndNoNegativeZeros) {
    // A zero derivative is +0 on both axes: a -0 would turn the direction
    // that atan2 gives a flat pixel by half a turn.
    const IMGCPX g = zkGradiente(greyFrom(9, 7, [](int, int) { return 77; }), 3);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(g(i, j), std::complex<float>(0.0f, 0.0f));
            EXPECT_FALSE(std::signbit(g(i, j).real())) << i << ", " << j;
            EXPECT_FALSE(std::signbit(g(i, j).imag())) << i << ", " << j;
        }
}

// Exact derivatives from OpenCV's Sobel in double precision, borders replicated.
void expectSobelOf(IMGGRY& image, int aperture) {
    cv::Mat gx, gy;
    cv::Sobel(view(image), gx, CV_64F, 1, 0, aperture, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(view(image), gy, CV_64F, 0, 1, aperture, 1, 0, cv::BORDER_REPLICATE);
    const IMGCPX g = zkGradiente(image, aperture);
    ASSERT_EQ(g.rows(), image.rows());
    ASSERT_EQ(g.cols(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            ASSERT_EQ(g(i, j).real(), gx.at<double>(i, j)) << i << ", " << j;
            ASSERT_EQ(g(i, j).imag(), -gy.at<double>(i, j)) << i << ", " << j;
        }
}

TEST(Gradient, EqualsSobelDerivativesWithTheVerticalOneNegated) {
    // -1 is Scharr's 3 x 3 kernel. Up to aperture 5 every derivative of 8-bit
    // data fits 16 bits (at most 24,480), so these are also the values that
    // 16-bit derivatives give. Sizes include single rows and columns and
    // widths that are no multiple of a vector, and heights of several bands of
    // rows with a short last band (the rows are differentiated 64 at a time).
    struct Case {
        int rows, cols;
    };
    const Case sizes[] = {{23, 31}, {1, 17}, {17, 1}, {2, 2}, {40, 3}, {5, 67}, {150, 45}, {129, 8}, {65, 20}};
    for (int aperture : {1, 3, 5, 7, -1}) {
        for (const Case& c : sizes) {
            SCOPED_TRACE(::testing::Message() << "aperture " << aperture << ", " << c.rows << " x " << c.cols);
            IMGGRY image = randomGrey(c.rows, c.cols, 40 + aperture + c.cols);
            expectSobelOf(image, aperture);
        }
    }
}

TEST(Gradient, ApertureSevenDoesNotClipAtSixteenBits) {
    // A 0 | 255 step between rows 7 and 8. The 7 x 7 derivative is the
    // smoothing (1 6 15 20 15 6 1), summing to 64, across the columns times
    // (-1 -4 -5 0 5 4 1) down the rows, so row i gets 255 x 64 x the sum of
    // the derivative's taps that reach rows 8 and below; 16-bit derivatives
    // clipped rows 6 to 9 at 32767.
    IMGGRY image = greyFrom(16, 4, [](int i, int) { return i < 8 ? 0 : 255; });
    const float expected_gy[16] = {0, 0, 0, 0, 0, 16320, 81600, 163200, 163200, 81600, 16320, 0, 0, 0, 0, 0};
    const IMGCPX g = zkGradiente(image, 7);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(g(i, j).imag(), -expected_gy[i]) << i << ", " << j;
            EXPECT_EQ(g(i, j).real(), 0.0f) << i << ", " << j;
        }
}

TEST(Gradient, ApertureSevenOnRandomPixelsMatchesADirectSum) {
    // Random 8-bit pixels take most 7 x 7 derivatives well beyond 32767.
    // Reference: the separable sum in double precision with the taps written
    // out and the borders replicated.
    const double smooth[7] = {1, 6, 15, 20, 15, 6, 1};
    const double derive[7] = {-1, -4, -5, 0, 5, 4, 1};
    const int rows = 19, cols = 26;
    const IMGGRY image = randomGrey(rows, cols, 77);
    auto pixel = [&](int i, int j) {
        return static_cast<double>(image(std::clamp(i, 0, rows - 1), std::clamp(j, 0, cols - 1)));
    };
    const IMGCPX g = zkGradiente(image, 7);
    int beyond16 = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double gx = 0, gy = 0;
            for (int a = 0; a < 7; ++a)
                for (int b = 0; b < 7; ++b) {
                    const double p = pixel(i + a - 3, j + b - 3);
                    gx += smooth[a] * derive[b] * p;
                    gy += derive[a] * smooth[b] * p;
                }
            ASSERT_EQ(g(i, j).real(), gx) << i << ", " << j;
            ASSERT_EQ(g(i, j).imag(), -gy) << i << ", " << j;
            beyond16 += std::abs(gx) > 32767 || std::abs(gy) > 32767;
        }
    EXPECT_GT(beyond16, rows * cols / 4);
}

}  // namespace
