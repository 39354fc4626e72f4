// zkGradiente: the sign convention (real part along the columns, imaginary
// part up the image) on ramps, and every element against cv::Sobel.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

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

TEST(Gradient, ConstantImageHasNoGradient) {
    const IMGCPX g = zkGradiente(greyFrom(9, 7, [](int, int) { return 77; }), 3);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 7; ++j) EXPECT_EQ(g(i, j), std::complex<float>(0.0f, 0.0f));
}

TEST(Gradient, EqualsSobelDerivativesWithTheVerticalOneNegated) {
    for (int aperture : {1, 3, 5, 7}) {
        SCOPED_TRACE(aperture);
        IMGGRY image = randomGrey(23, 31, 40 + aperture);
        cv::Mat gx, gy;
        cv::Sobel(view(image), gx, CV_16S, 1, 0, aperture, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(view(image), gy, CV_16S, 0, 1, aperture, 1, 0, cv::BORDER_REPLICATE);
        const IMGCPX g = zkGradiente(image, aperture);
        ASSERT_EQ(g.rows(), 23);
        ASSERT_EQ(g.cols(), 31);
        for (int i = 0; i < 23; ++i)
            for (int j = 0; j < 31; ++j) {
                ASSERT_EQ(g(i, j).real(), static_cast<float>(gx.at<int16_t>(i, j))) << i << ", " << j;
                ASSERT_EQ(g(i, j).imag(), static_cast<float>(-gy.at<int16_t>(i, j))) << i << ", " << j;
            }
    }
}

TEST(Gradient, SaturatedDerivativeNegatesExactly) {
    // A 0 | 255 step with aperture 7 saturates the 16-bit derivative; the
    // imaginary part is its exact negation, +32768 included when it occurs.
    IMGGRY image = greyFrom(16, 4, [](int i, int) { return i < 8 ? 0 : 255; });
    cv::Mat gy;
    cv::Sobel(view(image), gy, CV_16S, 0, 1, 7, 1, 0, cv::BORDER_REPLICATE);
    const IMGCPX g = zkGradiente(image, 7);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g(i, 1).imag(), -static_cast<float>(gy.at<int16_t>(i, 1)));
    EXPECT_EQ(g(8, 1).imag(), -32767.0f);
}

}  // namespace
