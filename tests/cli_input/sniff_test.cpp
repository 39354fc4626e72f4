// Formats told from a file's first bytes, on files that OpenCV's encoders
// and the image library's writers make, and on signatures cut short.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "ocelo.h"
#include "sniff.h"

namespace {

using cli::formatOfBytes;
using cli::suffixOfFormat;

// Each test gets bytes from its own source: OpenCV's encoders in memory, files that imp writes to
// a scratch directory, or literals. It then asks formatOfBytes for a format name and
// suffixOfFormat for the suffix to read the file by. A null format is turned into "none", so that
// unknown bytes compare as text like the others. Every test walks a table of cases, and
// SCOPED_TRACE names the case that fails.
std::string formatName(const std::vector<unsigned char>& bytes) {
    const char* format = formatOfBytes(bytes.data(), bytes.size());
    return format ? format : "none";
}

TEST(Sniff, FilesThatOpenCvEncodesAreToldByTheirSignature) {
    struct Case {
        const char* suffix;
        int channels;
        const char* format;
        const char* read_as;
    };
    // The three Netpbm suffixes share one format name and one suffix: .pgm, .ppm and .pbm are all
    // expected back as "pnm", so read_as need not equal the suffix encoded with.
    const Case cases[] = {
        {".png", 3, "PNG", "png"},   {".jpg", 3, "JPEG", "jpg"},          {".bmp", 3, "BMP", "bmp"},
        {".tif", 3, "TIFF", "tif"},  {".webp", 3, "WebP", "webp"},        {".hdr", 3, "Radiance HDR", "hdr"},
        {".jp2", 3, "JPEG 2000", "jp2"}, {".pgm", 1, "Netpbm", "pnm"},     {".ppm", 3, "Netpbm", "pnm"},
        {".pbm", 1, "Netpbm", "pnm"},
    };
    // Large enough for the JPEG 2000 encoder's resolution levels.
    const cv::Mat colour(64, 64, CV_8UC3, cv::Scalar(10, 120, 240));
    const cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        std::vector<unsigned char> bytes;
        // A failed encoding ends the test here, since the checks below would otherwise judge bytes
        // that are no image file.
        ASSERT_TRUE(cv::imencode(c.suffix, c.channels == 1 ? grey : colour, bytes));
        EXPECT_EQ(formatName(bytes), c.format);
        EXPECT_STREQ(suffixOfFormat(formatOfBytes(bytes.data(), bytes.size())), c.read_as);
    }
}

TEST(Sniff, FilesThatTheImageLibraryWritesAreToldByTheirSignature) {
    testcommon::ScratchDir dir;
    IMGFLT values(3, 4);
    values.fill(1.5f);
    struct Case {
        const char* name;
        const char* format;
        const char* read_as;
    };
    const Case cases[] = {
        {"v.img", "image library", "img"},
        {"v.txt", "image library text", "txt"},
        {"v.mat", "MAT", "mat"},
        {"v.pgm", "Netpbm", "pnm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imp(values, dir.file(c.name));
        std::ifstream in(dir.file(c.name), std::ios::binary);
        // Stream buffer iterators take every byte, white space included, where formatted reading
        // would skip blanks. The outer braces keep the line from being parsed as a function
        // declaration.
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(formatName(bytes), c.format);
        EXPECT_STREQ(suffixOfFormat(formatOfBytes(bytes.data(), bytes.size())), c.read_as);
    }
}

TEST(Sniff, SignaturesWrittenByHandAndCutShort) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* format;
    };
    // A string made from a literal alone ends at the first zero byte. The TIFF case therefore
    // gives its length: without the 8 it would hold just "MM".
    const Case cases[] = {
        {"GIF", "GIF89a\x01\x00", "GIF"},
        {"big-endian TIFF", std::string("MM\0*\0\0\0\x08", 8), "TIFF"},
        {"OpenEXR", "\x76\x2f\x31\x01\x02\0\0\0", "OpenEXR"},
        {"a RIFF without WEBP", "RIFF\x1a\0\0\0WAVE", "none"},
        {"WEBP one byte short", std::string("RIFF\x1a\0\0\0WEB", 11), "none"},
        {"PNG one byte short", "\x89PNG\r\n\x1a", "none"},
        {"P7 with a blank", "P7\n", "Netpbm"},
        {"P8 is none", "P8\n", "none"},
        {"P5 without a blank after it", "P5x", "none"},
        {"a MAT header cut at 19 bytes", std::string(19, '\0'), "none"},
        {"plain text", "1 2 3\n4 5 6\n", "none"},
        {"nothing", "", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A block of exactly the given size, so that a read past its end is
        // a sanitizer's finding.
        std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(formatName(bytes), c.format);
        const char* suffix = suffixOfFormat(formatOfBytes(bytes.data(), bytes.size()));
        // For unknown bytes suffixOfFormat is handed the null format itself and must still answer
        // with a string. The assertion comes first because EXPECT_STREQ against "img" needs one.
        ASSERT_NE(suffix, nullptr);
        if (std::strcmp(c.format, "none") == 0) {
            EXPECT_STREQ(suffix, "img");
        }
    }
}

}  // namespace
