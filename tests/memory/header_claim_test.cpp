// The header reader against what the readers themselves make of the same
// files: OpenCV's imread (its own channels and depth) and haveImageReader
// for its formats, the image library's le for its own; then cut and
// hostile headers, which give no claim or a bounded one, never a crash.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "common/scratch_dir.h"
#include "io/header_claim.h"
#include "ocelo.h"

namespace {

using testcommon::randomColour;
using testcommon::randomGrey;
using testcommon::RecordErros;
using testcommon::ScratchDir;

std::vector<uint8_t> bytesOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool claimOfBytes(const std::vector<uint8_t>& bytes, CABECALHO& header) {
    ocelo::HeaderBytes in(bytes.data(), bytes.size());
    return ocelo::readHeaderClaim(in, header);
}

int bitsOfDepth(int depth) { return depth == CV_8U ? 8 : depth == CV_16U ? 16 : depth == CV_32F ? 32 : 0; }

struct OpenCvCase {
    const char* file;
    const char* format;
    cv::Mat pixels;
    int bits;  // bits per sample that the file holds
};

// A minimal DICOM file, explicit little-endian: preamble, the file meta
// group, then the image elements and 8-bit pixel data.
std::vector<uint8_t> dicomFile(int rows, int cols) {
    std::vector<uint8_t> out(128, 0);
    auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto element = [&](int group, int elem, const char* vr, const std::string& value) {
        u16(group), u16(elem), put(vr);
        if (std::strcmp(vr, "OB") == 0 || std::strcmp(vr, "OW") == 0) {
            u16(0), u32(static_cast<uint32_t>(value.size()));
        } else {
            u16(static_cast<uint32_t>(value.size()));
        }
        put(value);
    };
    auto us = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    put("DICM");
    const std::string syntax = std::string("1.2.840.10008.1.2.1") + '\0';
    element(2, 0, "UL", std::string{static_cast<char>(12 + syntax.size()), 0, 0, 0});
    element(2, 1, "OB", std::string{0, 1});
    element(2, 0x10, "UI", syntax);
    element(8, 0x16, "UI", std::string("1.2.840.10008.5.1.4.1.1.7") + '\0');
    element(0x28, 2, "US", us(1));
    element(0x28, 4, "CS", "MONOCHROME2 ");
    element(0x28, 0x10, "US", us(rows));
    element(0x28, 0x11, "US", us(cols));
    element(0x28, 0x100, "US", us(8));
    element(0x28, 0x101, "US", us(8));
    element(0x28, 0x102, "US", us(7));
    element(0x28, 0x103, "US", us(0));
    std::string pixels(static_cast<size_t>(rows) * cols + (rows * cols) % 2, '\x40');
    element(0x7FE0, 0x10, "OW", pixels);
    return out;
}

// The codestream inside a jp2 file's jp2c box: a bare j2k file.
std::vector<uint8_t> codestreamOf(const std::vector<uint8_t>& jp2) {
    for (size_t at = 0; at + 8 <= jp2.size();) {
        const uint32_t length = uint32_t{jp2[at]} << 24 | jp2[at + 1] << 16 | jp2[at + 2] << 8 | jp2[at + 3];
        if (std::memcmp(&jp2[at + 4], "jp2c", 4) == 0) return {jp2.begin() + at + 8, jp2.end()};
        if (length < 8) break;
        at += length;
    }
    return {};
}

TEST(HeaderClaim, OpenCvFormatsAsOpenCvReadsThem) {
    ScratchDir dir;
    const IMGGRY g = randomGrey(37, 53, 1);
    // A copy in OpenCV's own storage: its bitmap writer reads rows padded to
    // four bytes, past an image of 53 columns.
    const cv::Mat grey = cv::Mat(37, 53, CV_8UC1, const_cast<uint8_t*>(g.data())).clone();
    cv::Mat colour, rgba, wide, real, real_colour;
    cv::merge(std::vector<cv::Mat>{grey, 255 - grey, grey / 2}, colour);
    cv::merge(std::vector<cv::Mat>{grey, 255 - grey, grey / 2, grey}, rgba);
    grey.convertTo(wide, CV_16U, 257);
    grey.convertTo(real, CV_32F, 1.0 / 255);
    colour.convertTo(real_colour, CV_32F, 1.0 / 255);
    const OpenCvCase cases[] = {
        {"g.png", "png", grey, 8},        {"c.png", "png", colour, 8},      {"a.png", "png", rgba, 8},
        {"w.png", "png", wide, 16},       {"g.jpg", "jpeg", grey, 8},       {"c.jpg", "jpeg", colour, 8},
        {"c.webp", "webp", colour, 8},    {"a.webp", "webp", rgba, 8},      {"g.tiff", "tiff", grey, 8},
        {"c.tiff", "tiff", colour, 8},    {"w.tiff", "tiff", wide, 16},     {"g.bmp", "bmp", grey, 8},
        {"c.bmp", "bmp", colour, 8},      {"g.pgm", "pgm", grey, 8},        {"w.pgm", "pgm", wide, 16},
        {"c.ppm", "ppm", colour, 8},      {"g.pbm", "pbm", grey, 1},        {"g.pam", "pam", grey, 8},
        {"c.pam", "pam", colour, 8},      {"g.pfm", "pfm", real, 32},       {"c.pfm", "pfm", real_colour, 32},
        {"c.sr", "sunraster", colour, 8}, {"g.ras", "sunraster", grey, 8},  {"c.hdr", "hdr", real_colour, 32},
        {"g.exr", "exr", real, 32},       {"c.exr", "exr", real_colour, 32}, {"g.jp2", "jp2", grey, 8},
        {"c.jp2", "jp2", colour, 8},
    };
    std::vector<std::pair<std::string, int>> files;
    for (const OpenCvCase& c : cases) {
        const std::string name = dir.file(c.file);
        ASSERT_TRUE(cv::imwrite(name, c.pixels)) << c.file;
        files.emplace_back(name, c.bits);
    }
    const std::string j2k = dir.file("c.j2k");
    writeBytes(j2k, codestreamOf(bytesOf(dir.file("c.jp2"))));
    files.emplace_back(j2k, 8);
    const std::string dicom = dir.file("g.dcm");
    writeBytes(dicom, dicomFile(37, 53));
    files.emplace_back(dicom, 8);
    const char* formats[] = {"j2k", "dicom"};
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string& name = files[k].first;
        SCOPED_TRACE(name);
        const cv::Mat read = cv::imread(name, cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(read.empty());
        CABECALHO header;
        ASSERT_TRUE(zkLeCabecalho(name, header));
        EXPECT_EQ(header.rows, read.rows);
        EXPECT_EQ(header.cols, read.cols);
        EXPECT_EQ(header.channels, read.channels());
        EXPECT_EQ(header.bits, files[k].second);
        if (files[k].second != 1) {
            EXPECT_EQ(header.bits, bitsOfDepth(read.depth()));
        }
        EXPECT_STREQ(header.format, k < std::size(cases) ? cases[k].format : formats[k - std::size(cases)]);
        // OpenCV reads every one, but keeps the high byte of a PGM with
        // a maxval of 65535: that one is the image library's.
        EXPECT_EQ(header.opencv, name.find("w.pgm") == std::string::npos);
        EXPECT_TRUE(cv::haveImageReader(name));
        struct stat status;
        ASSERT_EQ(::stat(name.c_str(), &status), 0);
        EXPECT_EQ(header.file_bytes, static_cast<uint64_t>(status.st_size));
    }
}

TEST(HeaderClaim, LibraryFormatsAsTheLibraryReadsThem) {
    ScratchDir dir;
    const IMGGRY grey = randomGrey(37, 53, 2);
    const IMGCOR colour = randomColour(37, 53, 3);
    const IMGBIN binary(grey);
    struct Case {
        const char* file;
        const char* format;
        int channels;
        int bits;
        bool opencv;
    };
    const Case cases[] = {
        {"g.tga", "tga", 1, 8, false},   {"c.tga", "tga", 3, 8, false},   {"g.img", "img", 1, 8, false},
        {"c.img", "img", 3, 8, false},   {"f.img", "img", 1, 32, false},  {"g.mat", "mat", 1, 8, false},
        {"f.mat", "mat", 1, 32, false},  {"c.mat", "mat", 3, 8, false},   {"b.mat", "mat", 1, 1, false},
        {"g.txt", "txt", 1, 8, false},   {"f.txt", "txt", 1, 32, false},  {"c.txt", "txt", 3, 8, false},
        {"b.txt", "txt", 1, 1, false},   {"b.pbm", "pbm", 1, 1, true},    {"b.bmp", "bmp", 1, 1, true},
        {"g.pgm", "pgm", 1, 8, true},    {"c.jpg", "jpeg", 3, 8, true},
    };
    for (const Case& c : cases) {
        const std::string name = dir.file(c.file);
        const char kind = c.file[0];
        if (kind == 'g') imp(grey, name);
        if (kind == 'c') imp(colour, name);
        if (kind == 'f') imp(IMGFLT(grey), name);
        if (kind == 'b') imp(binary, name);
        SCOPED_TRACE(c.file);
        IMGGRY read;
        le(read, name);
        CABECALHO header;
        ASSERT_TRUE(zkLeCabecalho(name, header));
        EXPECT_EQ(header.rows, read.rows());
        EXPECT_EQ(header.cols, read.cols());
        EXPECT_EQ(header.channels, c.channels);
        EXPECT_EQ(header.bits, c.bits);
        EXPECT_STREQ(header.format, c.format);
        EXPECT_EQ(header.opencv, c.opencv);
        EXPECT_EQ(cv::haveImageReader(name), c.opencv);
    }
}

// Files OpenCV would decode wrongly go to the image library, and the claim
// says so: a maxval other than 255, a JPEG cut before its end marker.
TEST(HeaderClaim, FilesOpenCvWouldMisreadAreTheLibrarys) {
    ScratchDir dir;
    const std::string deep = dir.file("deep.pgm");
    std::string text = "P5\n4 3\n1023\n" + std::string(24, '\x01');
    writeBytes(deep, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string cut = dir.file("cut.jpg");
    ASSERT_TRUE(cv::imwrite(cut, cv::Mat(16, 16, CV_8UC1, cv::Scalar(90))));
    std::vector<uint8_t> jpeg = bytesOf(cut);
    jpeg.resize(jpeg.size() - 2);
    writeBytes(cut, jpeg);
    for (const auto& [name, bits] : {std::pair<std::string, int>{deep, 10}, {cut, 8}}) {
        CABECALHO header;
        ASSERT_TRUE(zkLeCabecalho(name, header)) << name;
        EXPECT_FALSE(header.opencv) << name;
        EXPECT_EQ(header.bits, bits) << name;
    }
}

// Every cut of a sound header gives no claim or one of positive sides,
// and the reads stay inside the bytes given.
TEST(HeaderClaim, CutHeadersNeverPassTheirBytes) {
    ScratchDir dir;
    const IMGGRY grey = randomGrey(40, 60, 4);
    const cv::Mat pixels = cv::Mat(40, 60, CV_8UC1, const_cast<uint8_t*>(grey.data())).clone();
    std::vector<std::vector<uint8_t>> files;
    for (const char* suffix : {".png", ".jpg", ".webp", ".tiff", ".bmp", ".pgm", ".pam", ".pfm", ".sr", ".hdr",
                               ".exr", ".jp2"}) {
        const std::string name = dir.file(std::string("f") + suffix);
        cv::Mat written = pixels;
        if (std::string(suffix) == ".pfm" || std::string(suffix) == ".hdr" || std::string(suffix) == ".exr")
            pixels.convertTo(written, CV_32F);
        ASSERT_TRUE(cv::imwrite(name, written)) << suffix;
        files.push_back(bytesOf(name));
    }
    files.push_back(dicomFile(40, 60));
    for (const char* suffix : {".tga", ".mat", ".txt", ".img"}) {
        const std::string name = dir.file(std::string("v") + suffix);
        imp(grey, name);
        files.push_back(bytesOf(name));
    }
    for (const std::vector<uint8_t>& file : files) {
        CABECALHO whole;
        ASSERT_TRUE(claimOfBytes(file, whole));
        EXPECT_EQ(whole.rows, 40);
        EXPECT_EQ(whole.cols, 60);
        for (size_t cut = 0; cut < std::min<size_t>(file.size(), 400); ++cut) {
            // A copy of exactly `cut` bytes, so that AddressSanitizer sees a
            // read past them.
            const std::vector<uint8_t> part(file.begin(), file.begin() + cut);
            CABECALHO header;
            if (claimOfBytes(part, header)) {
                EXPECT_GT(header.rows, 0);
                EXPECT_GT(header.cols, 0);
            }
        }
    }
}

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HeaderClaim, HostileHeaders) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool claims;
        int64_t rows, cols;
    };
    // A PNG signature and an IHDR chunk claiming 30000 x 30000 grey.
    std::vector<uint8_t> png = bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    for (uint8_t b : {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 0, 0, 0, 0}) png.push_back(b);
    // A JPEG whose frame header comes after more segments than are walked.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    for (int k = 0; k < 5000; ++k) jpeg.insert(jpeg.end(), {0xFF, 0xFE, 0x00, 0x02});
    jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0, 11, 8, 0, 10, 0, 10, 1, 1, 0x11, 0});
    // TIFF whose directory lies past the end, or claims 65535 entries.
    const std::vector<uint8_t> tiff_far = bytes(std::string("II*\0\xff\xff\xff\x7f", 8));
    std::vector<uint8_t> tiff_many = bytes(std::string("II*\0\x08\0\0\0\xff\xff", 10));
    tiff_many.resize(64, 0);
    // A comment longer than a header may read.
    std::string long_comment = "P5\n#" + std::string(3 << 20, 'x') + "\n4 4\n255\n";
    // A top-down bitmap: negative height.
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 5, bmp[28] = 24;
    for (int k = 22; k < 26; ++k) bmp[k] = 0xFF;  // height -1
    bmp[22] = 0xFD;                                // height -3
    const Case cases[] = {
        {"PNG bomb", png, true, 30000, 30000},
        {"JPEG walk", jpeg, false, 0, 0},
        {"TIFF directory past the end", tiff_far, false, 0, 0},
        {"TIFF with too many entries", tiff_many, false, 0, 0},
        {"Netpbm comment past the budget", bytes(long_comment), false, 0, 0},
        {"text side past 2^40", bytes("IMGGRY 99999999999999 5\n"), false, 0, 0},
        {"Netpbm zero side", bytes("P5 0 4 255\n"), false, 0, 0},
        {"top-down bitmap", bmp, true, 3, 5},
        {"EXR without its end", bytes(std::string("\x76\x2f\x31\x01\x02\0\0\0name", 12)), false, 0, 0},
        {"nothing known", bytes("hello, world"), false, 0, 0},
    };
    for (const Case& c : cases) {
        CABECALHO header;
        EXPECT_EQ(claimOfBytes(c.file, header), c.claims) << c.name;
        if (c.claims) {
            EXPECT_EQ(header.rows, c.rows) << c.name;
            EXPECT_EQ(header.cols, c.cols) << c.name;
        }
    }
}

// The fuzzing corpus: the header reader's seeds, named after their sides,
// give those sides; every other reader's files give a claim or none.
TEST(HeaderClaim, TheFuzzingCorpusReplays) {
    int seeds = 0;
    for (const auto& folder : std::filesystem::directory_iterator(OCELO_FUZZ_CORPUS)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            CABECALHO header;
            const bool claims = claimOfBytes(bytesOf(entry.path().string()), header);
            if (folder.path().filename() != "header") continue;
            SCOPED_TRACE(entry.path().filename().string());
            ++seeds;
            ASSERT_TRUE(claims);
            const std::string name = entry.path().filename().string();
            const bool square = name.find("64x64") != std::string::npos;
            EXPECT_EQ(header.rows, square ? 64 : 6);
            EXPECT_EQ(header.cols, square ? 64 : 8);
        }
    }
    EXPECT_GT(seeds, 20);
}

// A pipe's bytes are the reader's: the header reader does not wait for a
// writer nor take any of them.
TEST(HeaderClaim, LeavesPipesAndMissingFilesToTheReaders) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.pgm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CABECALHO header;
    header.rows = 7;
    EXPECT_FALSE(zkLeCabecalho(fifo, header));
    EXPECT_FALSE(zkLeCabecalho(dir.file("missing.png"), header));
    EXPECT_FALSE(zkLeCabecalho(dir.path().string(), header));
    EXPECT_EQ(header.rows, 7);
}

}  // namespace
