// zkLe: which reader goes first, the fallbacks, and the flags check.
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "common/cv_owners.h"
#include "io/io_support.h"

namespace {

using iotest::RecordErros;
using iotest::ScratchDir;
using testcommon::OwnedIpl;

// Blue grows by 10 a row, green by 7 a column and red falls from 200, so a swapped channel or a
// transposed read shows: pixel (5, 8) is blue 50, green 56, red 195. ASSERT_TRUE returns only from
// this helper, so a failed write is recorded while the calling test runs on.
void writeColourPng(const std::string& name, int rows, int cols) {
    cv::Mat bgr(rows, cols, CV_8UC3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) bgr.at<cv::Vec3b>(i, j) = cv::Vec3b(uint8_t(10 * i), uint8_t(7 * j), uint8_t(200 - i));
    ASSERT_TRUE(cv::imwrite(name, bgr));
}

// The stream closes when it goes out of scope, so the bytes are in the file before the caller
// reads it.
void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

TEST(ReadFlags, OnlyZeroAndOneAreValid) {
    ScratchDir dir;
    writeColourPng(dir.file("c.png"), 3, 4);
    // The file is a valid PNG, which leaves the flags as the only reason to refuse. Each value is
    // tried twice: first with the report thrown as an Erro, then with it recorded and the call
    // returning null.
    for (int flags : {2, -1, 100}) {
        try {
            OwnedIpl held(zkLe(dir.file("c.png"), flags));
            ADD_FAILURE() << "flags " << flags << " accepted";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), "Erro zkLe: flags invalido");
        }
        // Lives until the end of this pass, so the next value meets a throwing zkLe again and a
        // list that holds just its own message.
        RecordErros recording;
        OwnedIpl held(zkLe(dir.file("c.png"), flags));
        EXPECT_EQ(held.get(), nullptr);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{"Erro zkLe: flags invalido"});
    }
}

TEST(ReadToIplImage, OpenCVConvertsTheChannelsAsAsked) {
    ScratchDir dir;
    writeColourPng(dir.file("c.png"), 5, 6);
    OwnedIpl grey(zkLe(dir.file("c.png"), 0));
    ASSERT_NE(grey.get(), nullptr);
    EXPECT_EQ(grey.get()->nChannels, 1);
    EXPECT_EQ(grey.get()->width, 6);
    EXPECT_EQ(grey.get()->height, 5);

    const IMGGRY ramp = iotest::greyRamp(4, 3);
    zkImp(ramp, dir.file("g.png"));
    OwnedIpl colour(zkLe(dir.file("g.png"), 1));
    ASSERT_NE(colour.get(), nullptr);
    EXPECT_EQ(colour.get()->nChannels, 3);
    IMGCOR back;
    zk2IMGCOR(colour.get(), back);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Grey made colour has the same value in all three channels.
    EXPECT_EQ(back(2, 1), (COR{ramp(2, 1), ramp(2, 1), ramp(2, 1)}));
}

TEST(ReadToIplImage, FilesOnlyTheImageLibraryReadsFallBackToIt) {
    ScratchDir dir;
    const IMGCOR colour = iotest::colourRamp(4, 7);
    zkImp(colour, dir.file("c.tga"));  // OpenCV has no TGA reader
    OwnedIpl grey(zkLe(dir.file("c.tga"), 0));
    ASSERT_NE(grey.get(), nullptr);
    EXPECT_EQ(grey.get()->nChannels, 1);
    EXPECT_EQ(grey.get()->width, 7);
    EXPECT_EQ(grey.get()->height, 4);

    // The colour read is compared pixel by pixel, so the fallback has to deliver the channels in
    // the order that zk2IMGCOR expects.
    OwnedIpl bgr(zkLe(dir.file("c.tga"), 1));
    ASSERT_NE(bgr.get(), nullptr);
    IMGCOR back;
    zk2IMGCOR(bgr.get(), back);
    EXPECT_TRUE(iotest::samePixels(back, colour));
}

TEST(ReadToIplImage, AFileNoReaderKnowsEndsInTheLibrarysReport) {
    ScratchDir dir;
    writeBytes(dir.file("junk.png"), "not an image at all");
    EXPECT_THROW(OwnedIpl{zkLe(dir.file("junk.png"), 0)}, Erro);
    // Declared after the throwing check, because from here on reports are recorded and the calls
    // return.
    RecordErros recording;
    OwnedIpl none(zkLe(dir.file("junk.png"), 1));
    EXPECT_EQ(none.get(), nullptr);
    // One message for the whole call: an OpenCV attempt that fails before the library's adds no
    // report of its own. The count runs on, so the missing file below brings it to 2.
    EXPECT_EQ(RecordErros::messages().size(), 1u);
    OwnedIpl missing(zkLe(dir.file("missing.png"), 0));
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(RecordErros::messages().size(), 2u);
}

TEST(ReadToImages, OpenCVFilesResizeTheCallersImage) {
    ScratchDir dir;
    writeColourPng(dir.file("c.png"), 6, 9);
    const cv::Mat expected = cv::imread(dir.file("c.png"), cv::IMREAD_COLOR);
    // Starts smaller than the 6 x 9 file, and the grey image below starts larger at 30 x 30, so
    // both growing and shrinking are covered.
    IMGCOR colour(2, 2);
    zkLe(colour, dir.file("c.png"));
    ASSERT_EQ(colour.rows(), 6);
    ASSERT_EQ(colour.cols(), 9);
    // OpenCV stores blue, green, red, so index 2 is red and index 0 is blue.
    EXPECT_EQ(colour(5, 8).r, expected.at<cv::Vec3b>(5, 8)[2]);
    EXPECT_EQ(colour(5, 8).b, expected.at<cv::Vec3b>(5, 8)[0]);

    const cv::Mat grey_expected = cv::imread(dir.file("c.png"), cv::IMREAD_GRAYSCALE);
    IMGGRY grey(30, 30);
    zkLe(grey, dir.file("c.png"));
    ASSERT_EQ(grey.rows(), 6);
    EXPECT_EQ(grey(3, 4), grey_expected.at<uint8_t>(3, 4));
}

TEST(ReadToImages, LibraryFormatsFallBackToLe) {
    ScratchDir dir;
    const IMGGRY grey = iotest::greyRamp(5, 4);
    zkImp(grey, dir.file("g.txt"));
    IMGGRY back;
    zkLe(back, dir.file("g.txt"));
    EXPECT_TRUE(iotest::samePixels(back, grey));
}

TEST(ReadToFloat, LibrarySuffixesGoStraightToLe) {
    ScratchDir dir;
    // A PNG file named .mat: le, tried alone, cannot read it.
    writeColourPng(dir.file("p.png"), 3, 3);
    // The three copies hold the same bytes, so only the suffix can account for a different
    // outcome.
    std::filesystem::copy_file(dir.file("p.png"), dir.file("p.mat"));
    std::filesystem::copy_file(dir.file("p.png"), dir.file("p.imgx"));
    std::filesystem::copy_file(dir.file("p.png"), dir.file("p.MAT"));
    IMGFLT real;
    EXPECT_THROW(zkLe(real, dir.file("p.mat")), Erro);
    EXPECT_THROW(zkLe(real, dir.file("p.imgx")), Erro);
    // An upper-case suffix is not the library's: OpenCV reads the file.
    zkLe(real, dir.file("p.MAT"));
    // The grey levels become floats unscaled: a level of 200 reads as 200.0, not as a fraction of
    // 1.
    const cv::Mat grey = cv::imread(dir.file("p.png"), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(real.rows(), 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(real(i, j), static_cast<float>(grey.at<uint8_t>(i, j)));
}

TEST(ReadToFloat, FloatFilesKeepTheirValues) {
    ScratchDir dir;
    IMGFLT real(2, 2);
    // The values are a negative, one far above 255, one with no exact binary form and a fraction,
    // so clamping or rounding to 8 bits would show. The text format must write enough digits for
    // 0.1f to return as the same float.
    real(0, 0) = -3.5f;
    real(0, 1) = 1e6f;
    real(1, 0) = 0.1f;
    real(1, 1) = 299.75f;
    for (const char* suffix : {"mat", "txt", "img"}) {
        const std::string name = dir.file(std::string("f.") + suffix);
        zkImp(real, name);
        IMGFLT back;
        zkLe(back, name);
        ASSERT_EQ(back.rows(), 2) << suffix;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(back.data()[k], real.data()[k]) << suffix;
    }
}

TEST(ReadToBinary, BinaryFilesGoToLeAndOthersAreThresholded) {
    ScratchDir dir;
    // At one bit a pixel, 35 columns fill 4 bytes and 3 bits of a fifth, so a reader that
    // mishandles a partly used last byte fails here.
    const IMGBIN binary = iotest::checkerboard(6, 35);
    for (const char* suffix : {"pbm", "bmp", "txt", "mat"}) {
        const std::string name = dir.file(std::string("b.") + suffix);
        zkImp(binary, name);
        // The type code is checked as well as the pixels, since thresholding a black and white
        // file could give the same image by the other route.
        const int code = TipoImg(name);
        EXPECT_TRUE(vimbra::holdsBinary(code)) << suffix << " code " << code;
        IMGBIN back;
        zkLe(back, name);
        EXPECT_TRUE(iotest::samePixels(back, binary)) << suffix;
    }
    // A grey PNG: read grey, set from 128 on.
    IMGGRY grey(1, 4);
    // 127 and 128 sit on either side of the threshold, and PNG is lossless, so they reach it
    // unchanged.
    grey(0, 0) = 0;
    grey(0, 1) = 127;
    grey(0, 2) = 128;
    grey(0, 3) = 255;
    zkImp(grey, dir.file("g.png"));
    // Starts at 9 x 9 so that the read has to resize it to 1 x 4.
    IMGBIN back(9, 9);
    zkLe(back, dir.file("g.png"));
    ASSERT_EQ(back.rows(), 1);
    ASSERT_EQ(back.cols(), 4);
    EXPECT_FALSE(back.get(0, 0));
    EXPECT_FALSE(back.get(0, 1));
    EXPECT_TRUE(back.get(0, 2));
    EXPECT_TRUE(back.get(0, 3));
}

TEST(ReadToBinary, AnUnreadableFileLeavesTheImage) {
    ScratchDir dir;
    writeBytes(dir.file("junk.png"), "garbage");
    IMGBIN image = iotest::checkerboard(3, 3);
    // Copied before the failing read, to show that neither the size nor the pixels change.
    const IMGBIN before = image;
    RecordErros recording;
    zkLe(image, dir.file("junk.png"));
    EXPECT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_TRUE(iotest::samePixels(image, before));
}

TEST(RoundTrips, EachFormatThroughImpAndLe) {
    ScratchDir dir;
    const IMGGRY grey = iotest::greyRamp(7, 9);
    const IMGCOR colour = iotest::colourRamp(7, 9);
    for (const char* suffix : {"tga", "txt", "mat", "img", "pgm"}) {
        const std::string name = dir.file(std::string("g.") + suffix);
        zkImp(grey, name);
        IMGGRY back;
        zkLe(back, name);
        EXPECT_TRUE(iotest::samePixels(back, grey)) << suffix;
    }
    for (const char* suffix : {"tga", "txt", "mat", "img", "ppm"}) {
        const std::string name = dir.file(std::string("c.") + suffix);
        zkImp(colour, name);
        IMGCOR back;
        zkLe(back, name);
        EXPECT_TRUE(iotest::samePixels(back, colour)) << suffix;
    }
    // JPEG is lossy: close, not equal.
    zkImp(grey, dir.file("g.jpg"));
    IMGGRY back;
    zkLe(back, dir.file("g.jpg"));
    // The size must match before the loop below walks both buffers by the same index.
    ASSERT_EQ(back.rows(), 7);
    int worst = 0;
    // The 8-bit values are promoted to int before the subtraction, so 100 read for 130 gives -30
    // and then 30, with no wrapping. The limit applies to the worst of the 63 pixels, not to their
    // mean.
    for (int k = 0; k < grey.total(); ++k) worst = std::max(worst, std::abs(back.data()[k] - grey.data()[k]));
    EXPECT_LE(worst, 40);
}

}  // namespace
