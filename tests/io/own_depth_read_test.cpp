// zkLeValores: files of every depth read at their own, against what an
// independent reader (Pillow, tifffile) or the samples written by hand give
// (helpers/make_depth_files.py writes both); 8-bit colour files as zkLe
// reads them; and the refusals: a depth OpenCV loses, a claim past the
// memory limit, files that cannot be read, told as zkLe tells them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/io_support.h"

#ifndef OCELO_DEPTH_FILES_SCRIPT
#error "OCELO_DEPTH_FILES_SCRIPT must name the script that writes the files"
#endif

namespace {

using iotest::RecordErros;
using iotest::samePixels;
using iotest::ScratchDir;

// The values that the script wrote beside a file.
std::optional<IMGFLT> expectedValues(const std::string& name) {
    // The side file holds two 32-bit integers, rows then columns, followed by the floats: a 2 x 3
    // image takes 8 + 24 bytes. A missing or short file gives nullopt, so a half-filled image is
    // never used as an expectation.
    std::ifstream in(name + ".expected", std::ios::binary);
    int32_t shape[2];
    if (!in.read(reinterpret_cast<char*>(shape), sizeof shape)) return std::nullopt;
    IMGFLT values(shape[0], shape[1]);
    const std::streamsize bytes = static_cast<std::streamsize>(sizeof(float)) * shape[0] * shape[1];
    // Read in one piece into the image's own storage, so the script must write the rows from the
    // top down in the order that IMGFLT keeps them.
    if (!in.read(reinterpret_cast<char*>(values.data()), bytes)) return std::nullopt;
    return values;
}

// One folder of files for the whole program: Python writes them once.
class OwnDepth : public ::testing::Test {
protected:
    // GoogleTest runs this before the first test of a suite. ValuesOfFiles inherits it, so the
    // script runs for that suite as well as for OwnDepth, each time into a new folder.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<ScratchDir>();
        const std::string command = std::string(OCELO_PYTHON) + " " + OCELO_DEPTH_FILES_SCRIPT + " " +
                                    folder_->path().string() + " 2>" + folder_->file("python.err");
        // The result is only recorded here; SetUp turns a failed script into a failure of each
        // test. What Python printed as errors is in python.err in the folder.
        made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { folder_.reset(); }
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test reads files
    // that were not written.
    void SetUp() override { ASSERT_TRUE(made_) << "the script could not write the files"; }

    // Valid only between the suite's set-up and tear-down, as the folder is dereferenced without a
    // check.
    static std::string file(const std::string& name) { return folder_->file(name); }

private:
    static inline std::unique_ptr<ScratchDir> folder_;
    static inline bool made_ = false;
};

struct DepthCase {
    const char* file;
    const char* what;
};

// GoogleTest finds this by argument type and prints the file name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.file; }

// Each row becomes one test. A new row needs a file of that name from the script with its
// .expected file beside it, and a name that stays unique once its dots become underscores.
const DepthCase kDepthCases[] = {
    {"grey16.png", "16-bit grey PNG: the samples, as Pillow reads them"},
    {"colour16.png", "16-bit colour PNG: the luma of the samples"},
    {"colour16_alpha.png", "16-bit PNG with alpha: the luma, alpha dropped"},
    {"grey16.tif", "16-bit grey TIFF, as tifffile reads it"},
    {"colour16.tif", "16-bit colour TIFF: the luma"},
    {"float_offset.tif", "float TIFF of 5e6 +- 1e4"},
    {"float_unit.tif", "float TIFF in [0, 1]"},
    {"float64.tif", "double TIFF, rounded to float, 1e300 an infinity"},
    {"int16.tif", "signed 16-bit TIFF, negative values kept"},
    {"int32.tif", "signed 32-bit TIFF, rounded to float"},
    {"colour_float.tif", "float colour TIFF: the luma"},
    {"nonfinite.tif", "float TIFF holding NaN and both infinities: kept"},
    {"grey.pfm", "grey PFM, rows bottom first"},
    {"colour.pfm", "colour PFM: the luma"},
    {"grey.exr", "float EXR"},
    {"maxval1000.pgm", "raw PGM of maxval 1000: the samples, not scaled"},
    {"maxval65535.pgm", "raw PGM of maxval 65535, as Pillow reads it"},
    {"maxval4095_plain.pgm", "plain PGM of maxval 4095"},
    {"maxval1000.ppm", "raw PPM of maxval 1000: the luma of the samples"},
    {"maxval300_plain.ppm", "plain PPM of maxval 300: the luma of the samples"},
    {"maxval1000.pam", "PAM of maxval 1000: the samples"},
    {"float.img", "the image library's float file"},
    {"double.mat", "MAT-file of doubles"},
    {"uint16.mat", "MAT-file of uint16 counts"},
    {"float.txt", "the image library's float text"},
    {"grey8.png", "8-bit grey PNG: 0 ... 255"},
    {"maxval255.pgm", "8-bit PGM"},
    {"maxval15.pgm", "PGM of maxval 15: scaled to 0 ... 255 as zkLe scales it"},
    {"binary.pbm", "PBM: 1 white, 0 black, as Pillow's mode 1"},
    {"binary1bit.png", "1-bit PNG: 0 and 1"},
    {"binary1bit.tif", "1-bit TIFF: 0 and 1"},
    {"binary1bit.bmp", "1-bit BMP: 0 and 1"},
    {"binary.mat", "binary MAT-file: 0 and 1"},
    {"binary.txt", "binary text: 0 and 1"},
};

// OwnDepth is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class ValuesOfFiles : public OwnDepth, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ValuesOfFiles, AreTheFilesOwn) {
    const DepthCase& c = GetParam();
    const std::string name = file(c.file);
    const std::optional<IMGFLT> expected = expectedValues(name);
    // Only the EXR file may lack its expected values; for any other file their absence is a
    // failure on the next line.
    if (!expected && std::strcmp(c.file, "grey.exr") == 0) GTEST_SKIP() << "OpenCV writes no EXR here";
    ASSERT_TRUE(expected) << c.what << ": no expected values";
    IMGFLT values(2, 2);
    zkLeValores(values, name);
    EXPECT_TRUE(samePixels(values, *expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, ValuesOfFiles, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             // A dot is not allowed in a test name. The extension is kept, so
                             // grey16.png and grey16.tif become grey16_png and grey16_tif and stay
                             // distinct.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// 8-bit colour files (OpenCV's and the image library's) and a maxval below
// 255 give exactly the grey values of today's float read.
TEST_F(OwnDepth, EightBitFilesReadAsZkLeReadsThem) {
    for (const char* name : {"colour8.png", "colour8.jpg", "colour8.ppm", "maxval100.ppm", "grey8.png"}) {
        SCOPED_TRACE(name);
        IMGFLT values, through_eight_bits;
        zkLeValores(values, file(name));
        zkLe(through_eight_bits, file(name));
        // Two reads that both failed would leave two empty images that agree, so the comparison
        // counts only once there are rows.
        ASSERT_GT(values.rows(), 0);
        EXPECT_TRUE(samePixels(values, through_eight_bits));
    }
}

TEST_F(OwnDepth, ADepthThatOpenCvLosesIsRefused) {
    const std::string name = file("grey16_alpha.tif");
    RecordErros record;
    IMGFLT values(2, 3);
    // A filled image of known size, so that any write to it by the refused read shows up in the
    // comparison with `before`.
    values.fill(7.0f);
    const IMGFLT before = values;
    zkLeValores(values, name);
    EXPECT_EQ(RecordErros::messages(),
              std::vector<std::string>{"Erro zkLeValores: profundidade nao suportada (16 bits): " + name});
    EXPECT_TRUE(samePixels(values, before));
}

void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

// A 16-bit grey PNG that claims rows x cols and holds its header only.
std::string deepPngHeader(uint32_t rows, uint32_t cols) {
    // The explicit length is needed because the text holds zero bytes, at which a plain conversion
    // would stop. The 16 bytes are 8 of signature, 4 of chunk length (13) and 4 of chunk name.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width comes before height, each with its high byte first: 30000 is 0x7530 and is written 00
    // 00 75 30.
    for (uint32_t v : {cols, rows})
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(v >> shift);
    // Bit depth 16, colour type 0 for grey, then zeros for compression, filter and interlace. With
    // the two sizes they make up the 13 bytes announced.
    png += std::string("\x10\0\0\0\0", 5);
    return png + std::string(4, '\0');  // the CRC, which the header reader does not check
}

// Headers that claim 30000 x 30000 deep samples, and nothing after them:
// refused from the claim, before any decoder sees them.
TEST_F(OwnDepth, AClaimPastTheLimitIsRefusedBeforeDecoding) {
    ScratchDir dir;
    const struct {
        const char* file;
        std::string bytes;
        const char* format;
    } claims[] = {
        {"big.pgm", "P5\n30000 30000\n65535\n", "pgm"},
        {"big.png", deepPngHeader(30000, 30000), "png"},
        {"big.pfm", "Pf\n30000 30000\n-1.0\n", "pfm"},
    };
    // 512 MiB, while 900 million samples need about 1717 MiB at two bytes each and 3433 MiB as
    // floats, so each claim is well past the limit.
    zkDefineLimiteMemoria(uint64_t{512} << 20);
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.file);
        const std::string name = dir.file(claim.file);
        writeBytes(name, claim.bytes);
        RecordErros record;
        IMGFLT values(2, 3);
        values.fill(7.0f);
        const IMGFLT before = values;
        zkLeValores(values, name);
        // Fatal, because the next line takes the first element.
        ASSERT_EQ(RecordErros::messages().size(), 1u);
        const std::string& message = RecordErros::messages()[0];
        // rfind from position 0 tests the beginning only. The amount needed is left unchecked,
        // while the limit, size, format and path must appear word for word.
        EXPECT_EQ(message.rfind("Erro zkLeValores: memoria insuficiente: precisa de ", 0), 0u) << message;
        EXPECT_NE(message.find("limite 512 MiB: 30000 x 30000 " + std::string(claim.format) + ": " + name),
                  std::string::npos)
            << message;
        EXPECT_TRUE(samePixels(values, before));
    }
    // The limit is not tied to a local object, so it is set to 0 by hand once the claims are done.
    zkDefineLimiteMemoria(0);
}

// Whatever neither reader can read is reported exactly as zkLe(IMGFLT&)
// reports it, and leaves the image as it was.
TEST_F(OwnDepth, UnreadableFilesAreReportedAsZkLeReportsThem) {
    ScratchDir dir;
    std::string cut_jpeg;
    {
        std::ifstream in(file("colour8.jpg"), std::ios::binary);
        cut_jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The first half of a valid JPEG: its beginning is intact and its end is lost.
        cut_jpeg.resize(cut_jpeg.size() / 2);
    }
    // The lengths matter: short16.pgm has a header of 13 bytes and keeps 15, so one 16-bit sample
    // of twelve is there. short_plain.pgm holds five of twelve values, and past_maxval.pgm has
    // 1001 where 1000 is the most allowed.
    const struct {
        const char* file;
        std::optional<std::string> bytes;  // none: the file does not exist
    } files[] = {
        {"missing.png", std::nullopt},
        {"noise.png", std::string("not an image at all")},
        {"short16.pgm", std::string("P5\n4 3\n65535\n\x01\x02\x03", 15)},
        {"short_plain.pgm", std::string("P2\n4 3\n1000\n1 2 3 4 5\n")},
        {"past_maxval.pgm", std::string("P2\n2 1\n1000\n5 1001\n")},
        {"cut.jpg", cut_jpeg},
        {"empty.tif", std::string()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string name = dir.file(f.file);
        if (f.bytes) writeBytes(name, *f.bytes);
        RecordErros record;
        IMGFLT through_eight_bits(2, 3), values(2, 3);
        through_eight_bits.fill(7.0f);
        values.fill(7.0f);
        const IMGFLT before = values;
        zkLe(through_eight_bits, name);
        // A copy and not a reference, since the list is emptied before the second read.
        const std::vector<std::string> expected = RecordErros::messages();
        RecordErros::clear();
        zkLeValores(values, name);
        // Without this, two reads that both said nothing would agree and pass.
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(expected[0].rfind("Erro le: ", 0), 0u) << expected[0];
        EXPECT_EQ(RecordErros::messages(), expected);
        EXPECT_TRUE(samePixels(values, before));
    }
}

}  // namespace
