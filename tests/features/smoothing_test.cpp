// zkConvGauss on float and grey images against cv::GaussianBlur with the
// kernel derived from sigma and replicated borders, and the sigmas refused
// before any work: above the bound by the library, 0 and below by OpenCV.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "features/features_support.h"

namespace {

using namespace featurestest;


// For float images OpenCV derives 7, 13 and 25 taps from these. The last is longer than the 17
// rows of the float test, so the replicated border counts even for the middle rows.
const double kSigmas[] = {0.6, 1.5, 3.0};

TEST(GaussFloat, MatchesGaussianBlurAndKeepsFractions) {
    for (double sigma : kSigmas) {
        SCOPED_TRACE(sigma);
        IMGFLT image = randomFloat(17, 26, 7, -3.0f, 3.0f);
        cv::Mat expected;
        // Size (0, 0) makes OpenCV derive the kernel from sigma, and a second sigma of 0 means the
        // same as the first.
        cv::GaussianBlur(view(image), expected, cv::Size(0, 0), sigma, 0, cv::BORDER_REPLICATE);
        IMGFLT smoothed = zkConvGauss(image, sigma);
        ASSERT_EQ(smoothed.rows(), 17);
        ASSERT_EQ(smoothed.cols(), 26);
        int fractions = 0;
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 26; ++j) {
                ASSERT_NEAR(smoothed(i, j), expected.at<float>(i, j), 1e-5f) << i << ", " << j;
                if (smoothed(i, j) != std::round(smoothed(i, j))) ++fractions;
            }
        // Whole-numbered results would betray a detour through integer pixels, so more than half
        // of the 442 values, that is over 221, must have a fraction.
        EXPECT_GT(fractions, 17 * 26 / 2);
    }
}

// The rows are all alike, so only the horizontal pass matters. With sigma 1 the centre weight is
// about 0.4 and each side has about 0.3: column 9 sees the ones on one side only and gets about
// 0.3, column 10 adds the centre and gets about 0.7.
TEST(GaussFloat, StepOfWholeNumbersGivesFractionsBetween) {
    IMGFLT step(8, 20);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 20; ++j) step(i, j) = j < 10 ? 0.0f : 1.0f;
    const IMGFLT smoothed = zkConvGauss(step, 1.0);
    EXPECT_GT(smoothed(4, 9), 0.0f);
    EXPECT_LT(smoothed(4, 9), 0.5f);
    EXPECT_GT(smoothed(4, 10), 0.5f);
    EXPECT_LT(smoothed(4, 10), 1.0f);
}

TEST(GaussGrey, MatchesGaussianBlurInWholeNumbers) {
    for (double sigma : kSigmas) {
        SCOPED_TRACE(sigma);
        IMGGRY image = randomGrey(19, 24, 8);
        cv::Mat expected;
        cv::GaussianBlur(view(image), expected, cv::Size(0, 0), sigma, 0, cv::BORDER_REPLICATE);
        // Grey results must be equal to the pixel, with no tolerance, so the rounding to whole
        // numbers has to agree with OpenCV's too.
        EXPECT_TRUE(samePixels(zkConvGauss(image, sigma), greyFromMat(expected)));
    }
}

TEST(GaussBoth, ConstantImagesStayConstant) {
    IMGFLT flat(6, 9);
    flat.fill(2.25f);
    const IMGFLT f = zkConvGauss(flat, 2.0);
    // The weights add up to 1 and the replicated border repeats the same value; the tolerance only
    // covers the float rounding of the sum.
    for (int k = 0; k < f.total(); ++k) EXPECT_NEAR(f.data()[k], 2.25f, 1e-6f);
    IMGGRY grey(6, 9);
    grey.fill(200);
    EXPECT_TRUE(samePixels(zkConvGauss(grey, 2.0), grey));
}

const char kSigmaTooLarge[] = "Erro zkConvGauss: sigma acima de 1000";

// Sigmas past the bound: 1e6 made OpenCV build a kernel of eight million
// taps and smooth for minutes.
const double kTooLargeSigmas[] = {1000.001, 1e6, 1e300, std::numeric_limits<double>::infinity()};

TEST(GaussRefusals, SigmasAboveTheBoundReportOnceAndGiveAnEmptyImage) {
    for (double sigma : kTooLargeSigmas) {
        SCOPED_TRACE(sigma);
        RecordErros recording;
        const IMGFLT real = zkConvGauss(randomFloat(9, 11, 4, -1.0f, 1.0f), sigma);
        const IMGGRY grey = zkConvGauss(randomGrey(9, 11, 5), sigma);
        // One message for each of the two calls, float and grey, with the same text. A second
        // report from either call would fail here.
        EXPECT_EQ(RecordErros::messages(), (std::vector<std::string>{kSigmaTooLarge, kSigmaTooLarge}));
        EXPECT_EQ(real.rows(), 0);
        EXPECT_EQ(real.cols(), 0);
        EXPECT_EQ(grey.rows(), 0);
        EXPECT_EQ(grey.cols(), 0);
    }
}

TEST(GaussRefusals, SigmasAboveTheBoundThrowErroByDefault) {
    ThrowErros throwing;
    for (double sigma : kTooLargeSigmas) {
        SCOPED_TRACE(sigma);
        try {
            zkConvGauss(randomGrey(5, 6, 6), sigma);
            // Without this line a call that returned normally would pass unnoticed, as the catch
            // block would never run.
            ADD_FAILURE() << "no Erro thrown";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), kSigmaTooLarge);
        }
        EXPECT_THROW(zkConvGauss(randomFloat(5, 6, 7, 0.0f, 1.0f), sigma), Erro);
    }
}

// The bound is inclusive: 1000 must be smoothed without a report, while 1000.001 above is refused.
// The kernel is far longer than the 12 x 10 image, so the result rests mostly on replicated border
// pixels.
TEST(GaussRefusals, TheBoundItselfIsSmoothedAsOpenCvSmoothsIt) {
    IMGFLT image = randomFloat(12, 10, 8, -2.0f, 2.0f);
    cv::Mat expected;
    cv::GaussianBlur(view(image), expected, cv::Size(0, 0), 1000.0, 0, cv::BORDER_REPLICATE);
    RecordErros recording;
    const IMGFLT smoothed = zkConvGauss(image, 1000.0);
    EXPECT_TRUE(RecordErros::messages().empty());
    ASSERT_EQ(smoothed.rows(), 12);
    ASSERT_EQ(smoothed.cols(), 10);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 10; ++j) ASSERT_NEAR(smoothed(i, j), expected.at<float>(i, j), 1e-5f) << i << ", " << j;
}

// NaN compares false with every number, so a test for sigma above 1000 does not catch it and it
// goes on to OpenCV like the others. The exception type tells who refused: cv::Exception here,
// Erro for the library.
TEST(GaussRefusals, SigmasOfZeroAndBelowAndNanAreOpenCvsToRefuse) {
    // OpenCV derives no kernel for them and says so at once; the library
    // adds no report of its own.
    const double sigmas[] = {0.0, -0.0, -1.0, -1e300, std::numeric_limits<double>::quiet_NaN()};
    for (double sigma : sigmas) {
        SCOPED_TRACE(sigma);
        RecordErros recording;
        EXPECT_THROW(zkConvGauss(randomGrey(5, 6, 9), sigma), cv::Exception);
        EXPECT_THROW(zkConvGauss(randomFloat(5, 6, 10, 0.0f, 1.0f), sigma), cv::Exception);
        EXPECT_TRUE(RecordErros::messages().empty());
    }
}

}  // namespace
