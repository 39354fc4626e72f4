// The formats whose OpenCV encoders write only to named files (PFM, Sun
// raster, Radiance HDR, JPEG 2000, OpenEXR) are encoded by the library itself. What
// OpenCV's own decoder makes of the library's file must be what it makes of
// the file that cv::imwrite writes from the same pixels: exactly, for grey
// and colour, odd sizes, and the other depths an IplImage may have.
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/cv_owners.h"
#include "common/opencv_images.h"
#include "common/random_images.h"
#include "io/io_support.h"

namespace {

using iotest::ScratchDir;
using testcommon::OwnedIpl;

// Noise over flat stripes, so that the run-length coders meet both repeats
// and changes; channels in OpenCV's blue, green, red order.
cv::Mat scene(int rows, int cols, int type, unsigned seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535 : CV_MAT_DEPTH(type) == CV_32F ? 3.5 : 255;
    rng.fill(m, cv::RNG::UNIFORM, 0, top);
    for (int i = 0; i < rows; i += 3) m.row(i).setTo(cv::Scalar(top / 5, top / 3, top / 2, top));
    if (cols > 12) m.colRange(cols / 3, cols / 3 + 9).setTo(cv::Scalar::all(top / 7));
    return m;
}

// Writes `pixels` through zkImp, as any IplImage of its depth and channels.
void writeThroughLibrary(const cv::Mat& pixels, const std::string& name) {
    const int depth = cvIplDepth(pixels.type());
    OwnedIpl ipl(cvCreateImage(cvSize(pixels.cols, pixels.rows), depth, pixels.channels()));
    for (int i = 0; i < pixels.rows; ++i) {
        std::memcpy(ipl->imageData + static_cast<size_t>(i) * ipl->widthStep, pixels.ptr(i),
                    pixels.cols * pixels.elemSize());
    }
    zkImp(ipl.get(), name);
}

::testing::AssertionResult sameMat(const cv::Mat& actual, const cv::Mat& expected) {
    if (actual.empty() || expected.empty()) {
        return ::testing::AssertionFailure() << (actual.empty() ? "ours" : "OpenCV's") << " decodes to nothing";
    }
    if (actual.size() != expected.size() || actual.type() != expected.type()) {
        return ::testing::AssertionFailure() << "ours " << actual.rows << "x" << actual.cols << " type "
                                             << actual.type() << ", OpenCV's " << expected.rows << "x"
                                             << expected.cols << " type " << expected.type();
    }
    cv::Mat differs;
    cv::compare(actual.reshape(1), expected.reshape(1), differs, cv::CMP_NE);
    if (cv::countNonZero(differs) == 0) return ::testing::AssertionSuccess();
    std::vector<cv::Point> where;
    cv::findNonZero(differs, where);
    return ::testing::AssertionFailure() << cv::countNonZero(differs) << " samples differ, the first at row "
                                         << where[0].y << ", sample " << where[0].x;
}

struct Case {
    const char* suffix;
    int type;
    int rows, cols;
};

class OwnEncoders : public ::testing::TestWithParam<Case> {};

TEST_P(OwnEncoders, DecodeAsOpenCVsOwnFileDoes) {
    const Case c = GetParam();
    ScratchDir dir;
    const cv::Mat pixels = scene(c.rows, c.cols, c.type, 7);
    const std::string ours = dir.file(std::string("ours.") + c.suffix);
    const std::string theirs = dir.file(std::string("theirs.") + c.suffix);
    writeThroughLibrary(pixels, ours);
    ASSERT_TRUE(cv::imwrite(theirs, pixels));
    EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_UNCHANGED), cv::imread(theirs, cv::IMREAD_UNCHANGED)));
    EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_COLOR), cv::imread(theirs, cv::IMREAD_COLOR)));
}

// Sizes odd and even, below and above the run-length coder's 8 columns, and
// from 32 pixels a side, the smallest that OpenCV's JPEG 2000 writer takes.
const Case kCases[] = {
    {"pfm", CV_8UC1, 1, 1},     {"pfm", CV_8UC1, 37, 41},   {"pfm", CV_8UC3, 33, 70},   {"pfm", CV_16UC1, 5, 9},
    {"pfm", CV_32FC3, 6, 7},    {"PFM", CV_8UC3, 3, 2},     {"hdr", CV_8UC1, 37, 41},   {"hdr", CV_8UC3, 33, 70},
    {"hdr", CV_8UC3, 5, 7},     {"hdr", CV_8UC1, 1, 1},     {"pic", CV_8UC3, 4, 300},   {"hdr", CV_32FC3, 19, 23},
    {"hdr", CV_16UC1, 9, 17},   {"hdr", CV_8UC3, 2, 32768}, {"ras", CV_8UC3, 37, 41},   {"ras", CV_8UC3, 1, 1},
    {"sr", CV_8UC3, 33, 70},    {"ras", CV_8UC4, 9, 11},    {"ras", CV_16UC3, 5, 5},    {"jp2", CV_8UC1, 37, 41},
    {"jp2", CV_8UC3, 33, 70},   {"jp2", CV_8UC1, 32, 32},   {"jp2", CV_8UC4, 40, 33},   {"jp2", CV_16UC1, 35, 36},
    {"jp2", CV_16UC3, 64, 48},  {"jp2", CV_32FC1, 32, 40},  {"exr", CV_32FC1, 37, 41},  {"exr", CV_32FC3, 33, 70},
    {"exr", CV_32FC4, 5, 3},    {"EXR", CV_32FC3, 1, 1},
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return std::string(c.suffix) + "_type" + std::to_string(c.type) + "_" + std::to_string(c.rows) + "x" +
           std::to_string(c.cols);
}

INSTANTIATE_TEST_SUITE_P(Formats, OwnEncoders, ::testing::ValuesIn(kCases), caseName);

// OpenCV's reader takes an 8-bit Sun raster without a colour map for black
// when asked for grey (its own writer's files included); the library's grey
// files carry their map, so every reader sees the pixels, and zkLe reads
// the files without one in colour.
TEST(OwnEncoders, GreySunRasterReadsBackAsItsPixels) {
    ScratchDir dir;
    for (const cv::Size size : {cv::Size(41, 37), cv::Size(1, 1), cv::Size(70, 33)}) {
        const cv::Mat pixels = scene(size.height, size.width, CV_8UC1, 3);
        const std::string ours = dir.file("ours.ras"), theirs = dir.file("theirs.ras");
        writeThroughLibrary(pixels, ours);
        ASSERT_TRUE(cv::imwrite(theirs, pixels));
        EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_GRAYSCALE), pixels));
        EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_UNCHANGED), pixels));
        EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_COLOR), cv::imread(theirs, cv::IMREAD_COLOR)));
        // zkLe reads both files right: OpenCV's in colour, made grey.
        for (const std::string& name : {ours, theirs}) {
            IMGGRY read;
            zkLe(read, name);
            EXPECT_TRUE(iotest::samePixels(read, testcommon::greyFromMat(pixels))) << name;
            IplImage* loaded = zkLe(name, 0);
            ASSERT_NE(loaded, nullptr);
            OwnedIpl owned(loaded);
            EXPECT_TRUE(sameMat(cv::cvarrToMat(loaded), pixels)) << name;
        }
    }
}

// The image classes' own images reach the encoders through zkImp too.
TEST(OwnEncoders, ImagesOfTheClassesGiveOpenCVsPixels) {
    ScratchDir dir;
    const IMGGRY grey = testcommon::randomGrey(35, 47, 11);
    const IMGCOR colour = testcommon::randomColour(33, 51, 12);
    for (const char* suffix : {"pfm", "hdr", "sr", "jp2"}) {
        SCOPED_TRACE(suffix);
        const std::string ours = dir.file(std::string("ours.") + suffix);
        const std::string theirs = dir.file(std::string("theirs.") + suffix);
        zkImp(colour, ours);
        ASSERT_TRUE(cv::imwrite(theirs, testcommon::toCv(colour)));
        EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_UNCHANGED), cv::imread(theirs, cv::IMREAD_UNCHANGED)));
        zkImp(grey, ours);
        ASSERT_TRUE(cv::imwrite(theirs, testcommon::toCv(grey)));
        EXPECT_TRUE(sameMat(cv::imread(ours, cv::IMREAD_COLOR), cv::imread(theirs, cv::IMREAD_COLOR)));
    }
}

// PFM and Sun raster are lossless for 8-bit pixels, so zkLe gives them back.
TEST(OwnEncoders, LosslessFormatsReadBackThroughZkLe) {
    ScratchDir dir;
    const IMGCOR colour = testcommon::randomColour(13, 29, 5);
    for (const char* suffix : {"pfm", "ras", "sr"}) {
        SCOPED_TRACE(suffix);
        const std::string name = dir.file(std::string("c.") + suffix);
        zkImp(colour, name);
        IMGCOR read;
        zkLe(read, name);
        EXPECT_TRUE(iotest::samePixels(read, colour));
    }
}

// Below 32 pixels a side OpenCV's JPEG 2000 writer refuses the image; the
// library's gives it fewer resolution levels, and the pixels come back
// close: a mean error of a few levels, where a lost or swapped channel of
// this gradient would be off by about a hundred (the 2-row image is the
// worst, its headers taking most of the bytes that the ratio of 4 leaves).
TEST(OwnEncoders, SmallJpeg2000ImagesAreWritten) {
    ScratchDir dir;
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(5, 3), cv::Size(31, 31), cv::Size(100, 2)}) {
        SCOPED_TRACE(std::to_string(size.height) + "x" + std::to_string(size.width));
        cv::Mat pixels(size, CV_8UC3);
        for (int i = 0; i < size.height; ++i)
            for (int j = 0; j < size.width; ++j) pixels.at<cv::Vec3b>(i, j) = cv::Vec3b(4 * i, 2 * j, 100 + i + j);
        const std::string name = dir.file("small.jp2");
        writeThroughLibrary(pixels, name);
        const cv::Mat read = cv::imread(name, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(read.size(), pixels.size());
        ASSERT_EQ(read.type(), pixels.type());
        EXPECT_LE(cv::norm(read, pixels, cv::NORM_L1) / pixels.total() / 3, 8.0);
    }
}

// EXR takes float data only, as OpenCV's writer does: the images of the
// classes (8-bit) and 8-bit IplImages are refused, naming the file, and
// touch nothing.
TEST(OwnEncoders, ExrRefusesEightBitImagesAndTouchesNothing) {
    ScratchDir dir;
    const std::string name = dir.file("kept.exr");
    std::ofstream(name) << "before";
    for (int type : {CV_8UC1, CV_8UC3, CV_16UC1}) {
        try {
            writeThroughLibrary(scene(4, 5, type, 1), name);
            ADD_FAILURE() << "type " << type << " written";
        } catch (const cv::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("could not write image file " + name), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(zkImp(testcommon::randomGrey(3, 3, 1), dir.file("new.exr")), cv::Exception);
    EXPECT_THROW(zkImp(testcommon::randomColour(3, 3, 1), dir.file("new.exr")), cv::Exception);
    std::ifstream in(name);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// EXR keeps float data exactly.
TEST(OwnEncoders, ExrKeepsFloatsExactly) {
    ScratchDir dir;
    cv::Mat values(9, 13, CV_32FC3);
    cv::randu(values, -1e6, 1e6);
    values.at<cv::Vec3f>(2, 3) = cv::Vec3f(1e-30f, -0.0f, 3.25f);
    writeThroughLibrary(values, dir.file("v.exr"));
    EXPECT_TRUE(sameMat(cv::imread(dir.file("v.exr"), cv::IMREAD_UNCHANGED), values));
}

// What the formats cannot hold is refused as OpenCV refuses it.
TEST(OwnEncoders, ChannelsAFormatCannotHoldAreRefused) {
    ScratchDir dir;
    const struct {
        const char* suffix;
        int type;
    } refused[] = {{"pfm", CV_8UC4}, {"hdr", CV_8UC4}, {"ras", CV_8UC2}, {"jp2", CV_8UC2}, {"pfm", CV_8UC2}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.suffix);
        const std::string name = dir.file(std::string("x.") + r.suffix);
        EXPECT_THROW(writeThroughLibrary(scene(4, 5, r.type, 1), name), cv::Exception);
        EXPECT_FALSE(std::filesystem::exists(name));
    }
}

}  // namespace
