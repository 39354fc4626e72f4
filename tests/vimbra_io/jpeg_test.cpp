// JPEG files through libjpeg: our decoding against OpenCV's, the quality of
// what we write, other writers' files, and damaged files reported quietly.
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/opencv_images.h"
#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

using testcommon::colourFromMat;
using testcommon::greyFromMat;

// Sends images through imp and le and measures the loss with differences(), since JPEG does not
// give back the exact pixels. OpenCV serves as a second decoder and as a second writer, so an
// error shared by imp and le would still show. The damaged files are made by patching the bytes of
// one good file. Those tests call recordReports() before le, because the default handler throws
// and would end the test at the first report.
class Jpeg : public FileTest {};

// Largest and mean absolute difference between two images of one size.
template <class Image>
void differences(const Image& a, const Image& b, int& largest, double& mean) {
    // The ASSERT macros need a void function, which is why the results go out through references.
    // On a size mismatch they leave only this helper, with largest and mean as the caller had
    // them.
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a.data());
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b.data());
    // Bytes, not pixels: each colour channel counts as a sample of its own.
    const size_t n = static_cast<size_t>(a.total()) * sizeof(*a.data());
    long total = 0;
    largest = 0;
    for (size_t k = 0; k < n; ++k) {
        const int d = std::abs(p[k] - q[k]);
        total += d;
        if (d > largest) largest = d;
    }
    mean = static_cast<double>(total) / static_cast<double>(n);
}

// Our files: close to the image at quality 95, decoded by OpenCV as we decode them.
TEST_F(Jpeg, WritesCloseToTheImage) {
    // At this size the channels stay within 40 to 148, 96 to 200 and 100 to 188, so no value wraps
    // round and makes a sharp edge that JPEG would blur.
    const IMGCOR colour = smoothColour(37, 53);
    const IMGGRY grey = greyOf(colour);
    imp(colour, path("c.jpg"));
    imp(grey, path("g.jpeg"));
    EXPECT_EQ(TipoImg(path("c.jpg")), vimbra::kJpegColour);
    EXPECT_EQ(TipoImg(path("g.jpeg")), vimbra::kJpegGrey);

    IMGCOR colour_read;
    le(colour_read, path("c.jpg"));
    int largest = 0;
    double mean = 0;
    differences(colour, colour_read, largest, mean);
    // Colour also goes through the conversion to luma and chroma and back, so its limits are twice
    // those of grey.
    EXPECT_LT(mean, 2.0);
    EXPECT_LE(largest, 12);
    IMGGRY grey_read;
    le(grey_read, path("g.jpeg"));
    differences(grey, grey_read, largest, mean);
    EXPECT_LT(mean, 1.0);
    EXPECT_LE(largest, 6);

    const cv::Mat cv_colour = cv::imread(path("c.jpg"), cv::IMREAD_COLOR);
    // IMREAD_UNCHANGED keeps the number of components in the file; IMREAD_COLOR would turn grey
    // into three channels and hide it.
    const cv::Mat cv_grey = cv::imread(path("g.jpeg"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(cv_grey.type(), CV_8UC1);  // one component
    differences(colourFromMat(cv_colour), colour_read, largest, mean);
    EXPECT_LE(largest, 1);
    differences(greyFromMat(cv_grey), grey_read, largest, mean);
    EXPECT_EQ(largest, 0);
}

TEST_F(Jpeg, ReadsOpenCvFiles) {
    const IMGCOR colour = smoothColour(20, 30);
    cv::Mat bgr(colour.rows(), colour.cols(), CV_8UC3);
    for (int i = 0; i < colour.rows(); ++i)
        for (int j = 0; j < colour.cols(); ++j)
            bgr.at<cv::Vec3b>(i, j) = cv::Vec3b(colour(i, j).b, colour(i, j).g, colour(i, j).r);
    for (int progressive : {0, 1}) {
        SCOPED_TRACE(progressive);
        ASSERT_TRUE(cv::imwrite(path("cv.jpg"), bgr, {cv::IMWRITE_JPEG_QUALITY, 80, cv::IMWRITE_JPEG_PROGRESSIVE,
                                                      progressive}));
        IMGCOR read;
        le(read, path("cv.jpg"));
        int largest = 0;
        double mean = 0;
        // The reference is OpenCV's decoding, not the source picture, because quality 80 has
        // already changed the pixels.
        differences(colourFromMat(cv::imread(path("cv.jpg"), cv::IMREAD_COLOR)), read, largest, mean);
        EXPECT_LE(largest, 1);
        // Into grey: the luma of the decoded colours.
        IMGGRY grey;
        le(grey, path("cv.jpg"));
        EXPECT_TRUE(samePixels(grey, greyOf(read)));
    }
}

// Every kind of image can be written; binary and float go as grey.
TEST_F(Jpeg, WritesEveryImageType) {
    const IMGBIN binary = randomBinary(16, 16, 1);
    IMGFLT real(8, 8);
    real.fill(100.4f);
    imp(binary, path("b.jpg"));
    imp(real, path("f.jpg"));
    EXPECT_EQ(TipoImg(path("b.jpg")), vimbra::kJpegGrey);
    EXPECT_EQ(TipoImg(path("f.jpg")), vimbra::kJpegGrey);
    IMGFLT read;
    le(read, path("f.jpg"));
    ASSERT_EQ(read.rows(), 8);
    for (int k = 0; k < read.total(); ++k) EXPECT_NEAR(read.data()[k], 100.0f, 1.0f);
}

TEST_F(Jpeg, ReportsDamagedFilesQuietly) {
    imp(smoothColour(64, 64), path("good.jpg"));
    const Bytes good = readBytes(path("good.jpg"));
    ASSERT_GT(good.size(), 600u);

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    // The last cut takes off just the two bytes of the end marker, and even that has to count as
    // truncated.
    for (size_t cut : {size_t{4}, size_t{100}, good.size() / 2, good.size() - 2}) {
        cases.push_back({"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(cut)), "arquivo truncado"});
    }
    // The frame header's sides: find SOF0 and change them.
    size_t sof = 0;
    // After the two marker bytes come two of length and one of precision, so the height is at sof
    // + 5 and the width at sof + 7, high byte first. The bound k + 9 keeps those bytes inside the
    // file.
    for (size_t k = 2; k + 9 < good.size(); ++k)
        if (good[k] == 0xFF && good[k + 1] == 0xC0) {
            sof = k;
            break;
        }
    ASSERT_NE(sof, 0u);
    Bytes huge = good;
    huge[sof + 5] = huge[sof + 7] = 0xFD;  // 65000 x 65000
    huge[sof + 6] = huge[sof + 8] = 0xE8;
    cases.push_back({"sides over the cap", huge, "dimensoes invalidas"});
    Bytes large = good;  // 16000 x 16000, under the cap, with the data of 64 x 64
    large[sof + 5] = large[sof + 7] = 0x3E;
    large[sof + 6] = large[sof + 8] = 0x80;
    cases.push_back({"far larger than its data", large, "arquivo truncado"});
    Bytes empty = good;
    empty[sof + 5] = empty[sof + 6] = 0;
    cases.push_back({"zero height", empty, "dimensoes invalidas"});
    Bytes garbage = good;
    // The last two bytes stay, so the file still ends in its end marker. Which error the decoder
    // meets first is left open, hence the null reason.
    for (size_t k = garbage.size() / 2; k < garbage.size() - 2; ++k) garbage[k] = static_cast<uint8_t>(k * 37);
    cases.push_back({"garbled scan", garbage, nullptr});

    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.jpg"), c.bytes);
        IMGCOR image = randomColour(2, 2, 3);
        const IMGCOR before = image;
        ::testing::internal::CaptureStderr();
        le(image, path("bad.jpg"));
        // By default libjpeg prints its errors and warnings to stderr; here they must reach the
        // error handler instead.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(samePixels(image, before));
        if (c.reason) {
            EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.jpg")));
        } else {
            ASSERT_EQ(RecordErros::messages().size(), 1u);
            EXPECT_EQ(RecordErros::messages()[0].rfind("Erro le: ", 0), 0u);
            // reportedOnce() clears the records itself, but this branch does not call it.
            RecordErros::clear();
        }
    }
    // The garbled file is the last one written. Its header is whole, so the type is still
    // recognised although the pixels cannot be read.
    EXPECT_EQ(TipoImg(path("bad.jpg")), vimbra::kJpegColour);
}

// A CMYK file has no conversion to RGB in libjpeg.
TEST_F(Jpeg, CmykIsNotSupported) {
    ASSERT_TRUE(python(R"(
from PIL import Image
Image.new('CMYK', (8, 8), (10, 20, 30, 40)).save(')" + path("cmyk.jpg") + R"(')
)"));
    recordReports();
    IMGCOR image;
    le(image, path("cmyk.jpg"));
    EXPECT_TRUE(reportedOnce("Erro le: formato nao suportado: " + path("cmyk.jpg")));
    EXPECT_EQ(TipoImg(path("cmyk.jpg")), vimbra::kNoImageFile);
}

}  // namespace
}  // namespace io_test
