// The library's OpenCV headers over image-library images: OpenCV must see the
// image's own pixels with the right type, and an image of no pixels, whose
// memory may be a null pointer, as an empty array rather than as no array.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>

#include <utility>

#include "bridge/image_headers.h"

namespace {

struct ExpectedView {
    int type;
    const void* pixels;
};

// OpenCV's own reading of a header, as every C-interface function starts.
cv::Mat openCvsView(IplImage header) { return cv::cvarrToMat(&header); }
cv::Mat openCvsView(CvMat header) { return cv::cvarrToMat(&header); }

template <class Image>
void expectView(Image& image, const ExpectedView& expected) {
    cv::Mat view;
    ASSERT_NO_THROW(view = openCvsView(ocelo::headerOf(image)));
    EXPECT_EQ(view.type(), expected.type);
    const bool no_pixels = image.rows() == 0 || image.cols() == 0;
    if (no_pixels) {
        EXPECT_TRUE(view.empty());
        return;
    }
    EXPECT_EQ(view.rows, image.rows());
    EXPECT_EQ(view.cols, image.cols());
    EXPECT_EQ(static_cast<const void*>(view.data), expected.pixels);
    EXPECT_TRUE(view.isContinuous());
}

template <class Image>
void expectViewsOfEverySize(int type) {
    const std::pair<int, int> sizes[] = {{0, 0}, {0, 4}, {3, 0}, {1, 1}, {3, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        Image image(size.first, size.second);
        expectView(image, {type, image.data()});
    }
    Image unsized;
    expectView(unsized, {type, unsized.data()});
}

}  // namespace

TEST(ImageHeaders, OpenCvSeesThePixelsOrAnEmptyArrayForEveryImageType) {
    {
        SCOPED_TRACE("grey");
        expectViewsOfEverySize<IMGGRY>(CV_8UC1);
    }
    {
        SCOPED_TRACE("colour");
        expectViewsOfEverySize<IMGCOR>(CV_8UC3);
    }
    {
        SCOPED_TRACE("float");
        expectViewsOfEverySize<IMGFLT>(CV_32FC1);
    }
    {
        SCOPED_TRACE("complex");
        expectViewsOfEverySize<IMGCPX>(CV_32FC2);
    }
    {
        SCOPED_TRACE("complex, read only");
        const IMGCPX image(2, 3);
        const CvMat header = ocelo::headerOf(image);
        const cv::Mat view = cv::cvarrToMat(&header);
        EXPECT_EQ(view.type(), CV_32FC2);
        EXPECT_EQ(static_cast<const void*>(view.data), static_cast<const void*>(image.data()));
    }
}
