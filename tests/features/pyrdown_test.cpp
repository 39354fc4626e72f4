// pyrdown of grey and colour images against cv::pyrDown, and the images too
// small to halve.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "features/features_support.h"

namespace {

using namespace featurestest;

// Rows come first here, the reverse of cv::Size, which is why the tests swap the two when they
// call cv::pyrDown.
struct Size2 {
    int rows, cols;
};

// Even, odd and mixed sizes, down to the smallest that halves.
const Size2 kSizes[] = {{2, 2}, {2, 3}, {3, 2}, {4, 4}, {5, 7}, {9, 6}, {31, 17}, {64, 48}, {33, 100}};

TEST(Pyrdown, GreyMatchesPyrDownAndHalvesBothSizes) {
    for (const Size2& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.rows << " x " << s.cols);
        IMGGRY image = randomGrey(s.rows, s.cols, s.rows * 100 + s.cols);
        cv::Mat expected;
        // The size is explicit because OpenCV would round odd sizes up by default; 5 x 7 must give
        // 2 x 3, not 3 x 4.
        cv::pyrDown(view(image), expected, cv::Size(s.cols / 2, s.rows / 2));
        const IMGGRY half = pyrdown(image);
        EXPECT_EQ(half.rows(), s.rows / 2);
        EXPECT_EQ(half.cols(), s.cols / 2);
        EXPECT_TRUE(samePixels(half, greyFromMat(expected)));
    }
}

TEST(Pyrdown, ColourMatchesPyrDownChannelByChannel) {
    for (const Size2& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.rows << " x " << s.cols);
        const IMGCOR image = randomColour(s.rows, s.cols, s.rows * 7 + s.cols);
        cv::Mat expected;
        cv::pyrDown(toCv(image), expected, cv::Size(s.cols / 2, s.rows / 2));
        EXPECT_TRUE(samePixels(pyrdown(image), colourFromMat(expected)));
    }
}

TEST(Pyrdown, ColourChannelsStayApart) {
    IMGCOR image(6, 6);
    // A constant image stays constant when smoothed, so any other value in the result comes from
    // mixing or swapping the three different channels.
    image.fill(COR{10, 20, 30});
    const IMGCOR half = pyrdown(image);
    // Without this check an empty result would pass, since the loop below would have nothing to
    // compare.
    ASSERT_EQ(half.rows(), 3);
    for (int k = 0; k < half.total(); ++k) EXPECT_EQ(half.data()[k], (COR{10, 20, 30}));
}

TEST(Pyrdown, ImagesWithoutASecondRowOrColumnGiveAnEmptyImage) {
    // Plain halving would make 1 x 8 into 0 x 4, but the result must have 0 for both sizes. The
    // list also covers inputs that are already empty.
    const Size2 small[] = {{0, 0}, {1, 1}, {1, 8}, {8, 1}, {0, 5}, {5, 0}};
    for (const Size2& s : small) {
        SCOPED_TRACE(::testing::Message() << s.rows << " x " << s.cols);
        const IMGGRY grey = pyrdown(randomGrey(s.rows, s.cols, 1));
        EXPECT_EQ(grey.rows(), 0);
        EXPECT_EQ(grey.cols(), 0);
        const IMGCOR colour = pyrdown(randomColour(s.rows, s.cols, 1));
        EXPECT_EQ(colour.rows(), 0);
        EXPECT_EQ(colour.cols(), 0);
    }
}

}  // namespace
