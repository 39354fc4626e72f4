// zkGRY and zkCOR, the IplImages they own, and refilling them from images.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge_support.h"

using namespace bridge_test;

namespace {

// Marks bytes that a refill must not touch. As 165 it differs from the pixel values written in the
// padding test, which are 1 to 24 in grey and 1 to 3 in colour.
constexpr uint8_t kSentinel = 0xA5;

// Rows are found through widthStep, which can exceed the width because of padding. The cast to
// unsigned matters since imageData is plain char, where a byte of 200 may read as negative; the
// size_t cast keeps the multiplication out of int.
const uint8_t* iplRow(const IplImage* image, int i) {
    return reinterpret_cast<const uint8_t*>(image->imageData) + static_cast<size_t>(i) * image->widthStep;
}
uint8_t* iplRow(IplImage* image, int i) {
    return reinterpret_cast<uint8_t*>(image->imageData) + static_cast<size_t>(i) * image->widthStep;
}

// Checks the header alone, not the pixels. Rows correspond to height and cols to width.
void expectOwned(const IplImage* image, int rows, int cols, int channels) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->height, rows);
    EXPECT_EQ(image->width, cols);
    EXPECT_EQ(image->nChannels, channels);
    EXPECT_EQ(image->depth, IPL_DEPTH_8U);
}

// With the sizes and seeds used here the values stay within a byte: the largest is 100 + 7 * 9 +
// 19 = 182 for 10 x 20 with seed 100.
IMGGRY greyImage(int rows, int cols, int seed) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>(seed + 7 * i + j);
    return image;
}

// Takes its bounds from the expected image, so the size has to be checked with expectOwned
// beforehand. The first wrong pixel ends the comparison.
void expectGreyPixels(const IplImage* image, const IMGGRY& expected) {
    for (int i = 0; i < expected.rows(); ++i)
        for (int j = 0; j < expected.cols(); ++j)
            ASSERT_EQ(iplRow(image, i)[j], expected(i, j)) << i << "," << j;
}

}  // namespace

TEST(OwnedImage, ConstructedEmptyUnlessBothSizesArePositive) {
    // For -1 x -1 the product is 1, so testing the number of pixels would accept it; each size has
    // to be tested separately.
    const int sizes[][2] = {{0, 5}, {5, 0}, {0, 0}, {-1, -1}, {-1, 4}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        zkGRY grey(size[0], size[1]);
        EXPECT_EQ(grey.img, nullptr);
        zkCOR colour(size[0], size[1]);
        EXPECT_EQ(colour.img, nullptr);
    }
}

TEST(OwnedImage, ConstructedWithRowsAsHeightAndColsAsWidth) {
    zkCOR colour(480, 640);
    expectOwned(colour.img, 480, 640, 3);
    zkGRY grey(2, 3);
    expectOwned(grey.img, 2, 3, 1);
}

TEST(OwnedImage, ResizeToTheSameSizeKeepsImageAndPixels) {
    zkGRY grey(3, 5);
    zkCOR colour(3, 5);
    // A freed and recreated image may come back at the same address with the
    // same bytes; a mark in an unused header field (a new header has 0) tells
    // the kept image from a new one.
    for (IplImage* image : {grey.img, colour.img}) {
        image->ID = 0x5eed;
        // Covers imageSize bytes, row padding included. The cast keeps the low byte, so k = 20
        // stores 260 - 256 = 4; the check below repeats the same expression and wraps alike.
        for (int k = 0; k < image->imageSize; ++k) image->imageData[k] = static_cast<char>(k * 13);
    }
    IplImage* const grey_before = grey.img;
    IplImage* const colour_before = colour.img;
    grey.resize(3, 5);
    colour.resize(3, 5);
    ASSERT_EQ(grey.img, grey_before);
    ASSERT_EQ(colour.img, colour_before);
    for (IplImage* image : {grey.img, colour.img}) {
        EXPECT_EQ(image->ID, 0x5eed) << "the image was created anew";
        for (int k = 0; k < image->imageSize; ++k)
            ASSERT_EQ(image->imageData[k], static_cast<char>(k * 13)) << "byte " << k;
    }
}

TEST(OwnedImage, ResizeToAnotherSizeReplacesTheImage) {
    // Same number of pixels, transposed: only a full size check sees the change.
    zkGRY grey(3, 5);
    grey.resize(5, 3);
    expectOwned(grey.img, 5, 3, 1);
    zkCOR colour(3, 5);
    // Here one dimension stays the same, so comparing rows alone would miss the change.
    colour.resize(3, 6);
    expectOwned(colour.img, 3, 6, 3);
    zkGRY empty(0, 0);
    // Starts from a null img, so resize has to create an image where there is none to replace.
    empty.resize(2, 2);
    expectOwned(empty.img, 2, 2, 1);
}

TEST(OwnedImage, GreyRefillCreatesOnceThenReusesTheImage) {
    zkGRY target(0, 0);
    const IMGGRY first = greyImage(10, 20, 1);
    IMGGRY2zkGRY(first, target);
    expectOwned(target.img, 10, 20, 1);
    expectGreyPixels(target.img, first);

    IplImage* const created = target.img;
    created->ID = 0x5eed;  // a new header would have 0
    // Same size as the first image, but each pixel is 99 higher, so pixels left from the first
    // refill cannot pass.
    const IMGGRY second = greyImage(10, 20, 100);
    IMGGRY2zkGRY(second, target);
    EXPECT_EQ(target.img, created);
    EXPECT_EQ(target.img->ID, 0x5eed) << "the image was created anew";
    expectGreyPixels(target.img, second);

    // A different size goes through the same call, so the refill has to replace the image and not
    // write 4 x 6 pixels into the 10 x 20 one.
    IMGGRY2zkGRY(greyImage(4, 6, 50), target);
    expectOwned(target.img, 4, 6, 1);
    expectGreyPixels(target.img, greyImage(4, 6, 50));
}

TEST(OwnedImage, ColourRefillStoresBlueGreenRed) {
    IMGCOR source(2, 3);
    // The channels use separate ranges, red 0-5, green 100-102 and blue 200-201, so a channel
    // stored in the wrong place cannot match by accident.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            source(i, j) = COR{static_cast<uint8_t>(i * 3 + j), static_cast<uint8_t>(100 + j), static_cast<uint8_t>(200 + i)};
    source(1, 2) = COR{10, 20, 30};
    zkCOR target(0, 0);
    IMGCOR2zkCOR(source, target);
    expectOwned(target.img, 2, 3, 3);
    // Pixel (1,2) begins two pixels of three bytes into row 1. Its source is red 10, green 20,
    // blue 30, so the stored bytes must read 30, 20, 10.
    const uint8_t* last = iplRow(target.img, 1) + 2 * 3;
    EXPECT_EQ(last[0], 30);
    EXPECT_EQ(last[1], 20);
    EXPECT_EQ(last[2], 10);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const uint8_t* pixel = iplRow(target.img, i) + 3 * j;
            EXPECT_EQ(pixel[0], source(i, j).b) << i << "," << j;
            EXPECT_EQ(pixel[1], source(i, j).g) << i << "," << j;
            EXPECT_EQ(pixel[2], source(i, j).r) << i << "," << j;
        }
}

// Three 1-byte columns pad to a step of 4, three colour columns (9 bytes) to
// 12: the refill writes the pixels and leaves the padding as it was.
TEST(OwnedImage, RefillLeavesSpareRowBytes) {
    zkGRY grey(4, 3);
    zkCOR colour(4, 3);
    // Without spare bytes the padding checks below would test nothing, so the test stops here if a
    // row has none.
    ASSERT_GT(grey.img->widthStep, 3);
    ASSERT_GT(colour.img->widthStep, 9);
    // The mark covers pixels and padding alike and is set before the refill. It survives in the
    // padding only if the refill keeps this image, which already has the right size.
    std::memset(grey.img->imageData, kSentinel, grey.img->imageSize);
    std::memset(colour.img->imageData, kSentinel, colour.img->imageSize);

    IMGGRY2zkGRY(greyImage(4, 3, 1), grey);
    IMGCOR colour_source(4, 3);
    colour_source.fill(COR{1, 2, 3});
    IMGCOR2zkCOR(colour_source, colour);

    for (int i = 0; i < 4; ++i) {
        // The condition also guards the index: the expected image has columns 0-2, and k = 3 is
        // the padding byte.
        for (int k = 0; k < grey.img->widthStep; ++k)
            EXPECT_EQ(iplRow(grey.img, i)[k], k < 3 ? greyImage(4, 3, 1)(i, k) : kSentinel) << i << "," << k;
        // The first nine bytes are three pixels of COR{1, 2, 3} stored blue first: 3 - k % 3 gives
        // 3, 2, 1 for k = 0, 1, 2 and then repeats. Bytes 9 and up must still hold the mark.
        for (int k = 0; k < colour.img->widthStep; ++k)
            EXPECT_EQ(iplRow(colour.img, i)[k], k < 9 ? 3 - k % 3 : kSentinel) << i << "," << k;
    }
}
