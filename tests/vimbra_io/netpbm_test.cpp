// Netpbm files: ours against OpenCV's reader and writer, the plain forms,
// comments, maxvals, and malformed files.
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

// Compares Netpbm reading and writing with OpenCV, then with small files spelled out in tables
// next to the pixels they must give. Unlike JPEG the format loses nothing, so comparisons are
// exact. Deep samples can be read in two ways: le scales them to 0 ... 255, while leValores keeps
// their numbers, and both have to refuse the same malformed files with the same reason. The
// refusal tests call recordReports() first, so that a report returns to the loop instead of
// throwing.
class Netpbm : public FileTest {};

// cv::imread's grey or BGR pixels against ours.
::testing::AssertionResult matchesOpenCv(const IMGGRY& image, const cv::Mat& read) {
    // imread gives an empty matrix when it fails. The type is checked before any at<>() call,
    // which trusts the caller about the pixel type.
    if (read.empty() || read.type() != CV_8UC1) return ::testing::AssertionFailure() << "OpenCV type " << read.type();
    if (read.rows != image.rows() || read.cols != image.cols()) return ::testing::AssertionFailure() << "size";
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j)
            if (read.at<uint8_t>(i, j) != image(i, j)) return ::testing::AssertionFailure() << "at " << i << "," << j;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matchesOpenCv(const IMGCOR& image, const cv::Mat& read) {
    if (read.empty() || read.type() != CV_8UC3) return ::testing::AssertionFailure() << "OpenCV type " << read.type();
    if (read.rows != image.rows() || read.cols != image.cols()) return ::testing::AssertionFailure() << "size";
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            const cv::Vec3b bgr = read.at<cv::Vec3b>(i, j);
            // OpenCV stores blue first, so the indices run 2, 1, 0 to make r, g, b.
            if (COR{bgr[2], bgr[1], bgr[0]} != image(i, j)) return ::testing::AssertionFailure() << "at " << i << "," << j;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(Netpbm, OpenCvReadsWhatWeWrite) {
    const IMGGRY grey = randomGrey(17, 23, 1);
    imp(grey, path("g.pgm"));
    EXPECT_TRUE(matchesOpenCv(grey, cv::imread(path("g.pgm"), cv::IMREAD_UNCHANGED)));

    const IMGCOR colour = randomColour(9, 31, 2);
    imp(colour, path("c.ppm"));
    EXPECT_TRUE(matchesOpenCv(colour, cv::imread(path("c.ppm"), cv::IMREAD_UNCHANGED)));

    // OpenCV gives a bitmap as grey: white (a set pixel) is 255.
    const IMGBIN binary = randomBinary(5, 45, 3);
    // 45 columns do not fill whole bytes: a raw row takes six bytes with three padding bits, which
    // must not show up as pixels.
    imp(binary, path("b.pbm"));
    EXPECT_TRUE(matchesOpenCv(greyOf(binary), cv::imread(path("b.pbm"), cv::IMREAD_GRAYSCALE)));
}

TEST_F(Netpbm, WeReadWhatOpenCvWrites) {
    const IMGGRY grey = randomGrey(11, 7, 4);
    const IMGCOR colour = randomColour(6, 13, 5);
    // This matrix borrows the pixels of grey without a copy, so grey must outlive it. The
    // constructor wants a non-const pointer, but imwrite only reads.
    cv::Mat grey_mat(grey.rows(), grey.cols(), CV_8UC1, const_cast<uint8_t*>(grey.data()));
    cv::Mat colour_mat(colour.rows(), colour.cols(), CV_8UC3);
    for (int i = 0; i < colour.rows(); ++i)
        for (int j = 0; j < colour.cols(); ++j)
            colour_mat.at<cv::Vec3b>(i, j) = cv::Vec3b(colour(i, j).b, colour(i, j).g, colour(i, j).r);
    for (int binary_form : {0, 1}) {  // plain (P2, P3) and raw (P5, P6)
        SCOPED_TRACE(binary_form);
        const std::vector<int> params = {cv::IMWRITE_PXM_BINARY, binary_form};
        ASSERT_TRUE(cv::imwrite(path("g.pgm"), grey_mat, params));
        ASSERT_TRUE(cv::imwrite(path("c.ppm"), colour_mat, params));
        IMGGRY grey_read;
        le(grey_read, path("g.pgm"));
        EXPECT_TRUE(samePixels(grey_read, grey));
        // The code is the same for the plain and the raw form.
        EXPECT_EQ(TipoImg(path("g.pgm")), 1);
        IMGCOR colour_read;
        le(colour_read, path("c.ppm"));
        EXPECT_TRUE(samePixels(colour_read, colour));
        EXPECT_EQ(TipoImg(path("c.ppm")), 2);
    }
    // 16-bit samples scale to round(v * 255 / 65535).
    cv::Mat deep(3, 4, CV_16UC1);
    // Several values sit next to a rounding step: 128 gives 65407 / 65535 = 0 and 129 gives 65662
    // / 65535 = 1, while 32767 gives 127 and 32768 gives 128.
    const uint16_t values[] = {0, 1, 128, 129, 257, 32767, 32768, 65534, 65535, 1000, 40000, 385};
    for (int k = 0; k < 12; ++k) deep.at<uint16_t>(k / 4, k % 4) = values[k];
    ASSERT_TRUE(cv::imwrite(path("deep.pgm"), deep));
    IMGGRY deep_read;
    le(deep_read, path("deep.pgm"));
    ASSERT_EQ(deep_read.rows(), 3);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(deep_read(k / 4, k % 4), (values[k] * 255 + 32767) / 65535) << values[k];
}

// Hand-written files and the pixels they hold.
struct GoodFile {
    const char* what;
    std::string bytes;
    int rows, cols;
    std::vector<int> grey;  // the pixels read into IMGGRY, row-major
    int code;
};

TEST_F(Netpbm, ReadsPlainAndRawForms) {
    // Samples scale to 0 ... 255 with halves rounded up: with maxval 10, 1 is 25.5 and gives 26,
    // and 3 is 76.5 and gives 77. With maxval 100 the byte 0xc8 is 200 and stops at 255. The raw
    // bitmap is 10 wide, so a row is two bytes with six bits of padding: 0x0f 0x40 is four white
    // pixels, four black, one white, one black. Strings with zero bytes need their length given,
    // or they would end at the first zero.
    const GoodFile files[] = {
        {"plain bitmap, 1 is black", "P1\n3 2\n1 0 1\n0 0 1\n", 2, 3, {0, 255, 0, 255, 255, 0}, vimbra::kPbm},
        {"plain bitmap without separators", "P1 3 2 101001", 2, 3, {0, 255, 0, 255, 255, 0}, vimbra::kPbm},
        {"plain grey, comments everywhere", "P2#a\n#b\n2#c\n 2 # d\n255#e\n1 2\n#f\n3 4", 2, 2, {1, 2, 3, 4}, vimbra::kPgm},
        {"plain grey, maxval 1", "P2 2 1 1 0 1", 1, 2, {0, 255}, vimbra::kPgm},
        {"plain grey, maxval 10 rounds", "P2 4 1 10 1 3 5 9", 1, 4, {26, 77, 128, 230}, vimbra::kPgm},
        {"plain colour to luma", "P3 1 1 255 255 0 0", 1, 1, {76}, vimbra::kPpm},
        {"raw grey, CR as the separator", std::string("P5 2 1 255\r") + "\x05\xfa", 1, 2, {5, 250}, vimbra::kPgm},
        {"raw grey, comment after maxval", std::string("P5 2 1 255#x\n") + "\x05\xfa", 1, 2, {5, 250}, vimbra::kPgm},
        {"raw grey, maxval 100, samples above it saturate", std::string("P5 3 1 100\n") + "\x32\x64\xc8", 1, 3,
         {128, 255, 255}, vimbra::kPgm},
        {"raw grey, 16 bits, big-endian", std::string("P5 2 1 65535\n") + std::string("\x80\x00\x00\xff", 4), 1, 2,
         {128, 1}, vimbra::kPgm},
        {"raw bitmap, rows padded to bytes", std::string("P4 10 2\n") + std::string("\x0f\x40\xff\xc0", 4), 2, 10,
         {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, vimbra::kPbm},
        {"trailing bytes ignored", std::string("P5 1 1 255\n") + "\x07" + "more", 1, 1, {7}, vimbra::kPgm},
    };
    for (const GoodFile& f : files) {
        SCOPED_TRACE(f.what);
        // One file name serves every form, so TipoImg has to find the code in the content and not
        // in the extension.
        writeBytes(path("f.pnm"), textBytes(f.bytes));
        IMGGRY read;
        le(read, path("f.pnm"));
        // The loop below indexes by the expected size, so a wrong size must stop the test first.
        ASSERT_EQ(read.rows(), f.rows);
        ASSERT_EQ(read.cols(), f.cols);
        for (int k = 0; k < f.rows * f.cols; ++k) EXPECT_EQ(read.data()[k], f.grey[k]) << k;
        EXPECT_EQ(TipoImg(path("f.pnm")), f.code);
    }
}

// The bitmap's set pixels are its white ones, read into IMGBIN directly.
TEST_F(Netpbm, BitmapIntoBinary) {
    writeBytes(path("b.pbm"), textBytes("P1 2 2 1 0 0 1"));
    IMGBIN read;
    le(read, path("b.pbm"));
    ASSERT_EQ(read.rows(), 2);
    // A 1 in the file is black, which is an unset pixel here.
    EXPECT_FALSE(read.get(0, 0));
    EXPECT_TRUE(read.get(0, 1));
    EXPECT_TRUE(read.get(1, 0));
    EXPECT_FALSE(read.get(1, 1));
}

// A malformed file and the reason that must stand between "Erro le: " and the path in the report.
struct BadFile {
    const char* what;
    std::string bytes;
    const char* reason;
};

TEST_F(Netpbm, RefusesMalformedFiles) {
    // Missing bytes are "arquivo truncado" and wrong values "conteudo invalido". A bitmap 9 wide
    // needs two bytes a row, so two rows need four and "abc" is one short; two 16-bit samples need
    // four as well. The number of twenty digits does not fit in 64 bits, so it must be caught
    // before it wraps to a size that looks valid.
    const BadFile files[] = {
        {"letters for a size", "P5 a 2 255\n", "cabecalho invalido"},
        {"no space after the magic", "P52 2 255\n", "cabecalho invalido"},
        {"maxval 0", "P5 1 1 0\n\x01", "cabecalho invalido"},
        {"maxval 65536", "P5 1 1 65536\n\x01\x01", "cabecalho invalido"},
        {"zero width", "P5 0 1 255\n", "dimensoes invalidas"},
        {"zero height", "P4 8 0\n", "dimensoes invalidas"},
        {"side over 65536", "P5 65537 1 255\n", "dimensoes invalidas"},
        {"huge number", "P5 99999999999999999999 1 255\n", "dimensoes invalidas"},
        {"image over 1 GiB", "P6 65536 65536 255\n", "dimensoes invalidas"},
        {"header cut short", "P5 4 4", "arquivo truncado"},
        {"raw body cut short", "P5 4 4 255\nabc", "arquivo truncado"},
        {"16-bit body cut short", "P5 2 1 65535\nabc", "arquivo truncado"},
        {"raw bitmap cut short", "P4 9 2\nabc", "arquivo truncado"},
        {"plain body cut short", "P2 2 2 255 1 2 3", "arquivo truncado"},
        {"plain value above maxval", "P2 2 1 15 1 16", "conteudo invalido"},
        {"plain garbage", "P3 1 1 255 1 x 3", "conteudo invalido"},
        {"plain bitmap digit 2", "P1 2 1 1 2", "conteudo invalido"},
        {"plain value glued to letters", "P2 2 1 255 12a 3", "conteudo invalido"},
        {"plain 16-bit value above maxval", "P2 2 1 1000 1 1001", "conteudo invalido"},
        {"plain 16-bit colour cut short", "P3 2 1 4095 1 2 3 4 5", "arquivo truncado"},
    };
    recordReports();
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.what);
        writeBytes(path("bad.pgm"), textBytes(f.bytes));
        IMGGRY image = randomGrey(2, 3, 7);
        const IMGGRY before = image;
        le(image, path("bad.pgm"));
        // The check clears the records, so the report from leValores below is counted on its own.
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + f.reason + ": " + path("bad.pgm")));
        EXPECT_TRUE(samePixels(image, before));
        // The read of samples refuses the same files for the same reasons.
        IMGFLT values = randomFloat(2, 3, 8);
        const IMGFLT values_before = values;
        leValores(values, path("bad.pgm"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + f.reason + ": " + path("bad.pgm")));
        EXPECT_TRUE(samePixels(values, values_before));
    }
}

// One file with what each of the two reads must give; scaled and samples have the same length, as
// one loop walks both.
struct SampleFile {
    const char* what;
    std::string bytes;
    std::vector<float> scaled;   // le into IMGFLT: through 0 ... 255
    std::vector<float> samples;  // leValores
};

// leValores keeps what le scales: the samples of maxvals above 255, and
// for colour their luma in double (0.299 R + 0.587 G + 0.114 B), rounded
// once; maxvals up to 255 and bitmaps read as le reads them, but set
// pixels as 1.
TEST_F(Netpbm, TheReadOfValuesKeepsDeepSamples) {
    // 299 + 293.5 + 0.114 = 592.614, summed in double and narrowed to float once, because the
    // comparison below is exact.
    const float luma_1000 = static_cast<float>(0.299 * 1000 + 0.587 * 500 + 0.114 * 1);
    // For colour, le scales each channel before taking the luma: 1000, 500 and 1 become 255, 128
    // and 0, and 151881 / 1000 gives 151, against 592.614 from leValores. The sample 0x0500 is
    // 1280, above its maxval, and counts as 1000. With maxval 10 both reads give 26 for 1, since
    // only maxvals above 255 keep their samples.
    const SampleFile files[] = {
        {"raw grey, maxval 1000", std::string("P5 3 1 1000\n") + std::string("\x00\x00\x01\xf4\x03\xe8", 6),
         {0, 128, 255}, {0, 500, 1000}},
        {"raw grey, samples above maxval count as maxval",
         std::string("P5 1 1 1000\n") + std::string("\x05\x00", 2), {255}, {1000}},
        {"raw grey, 16 bits", std::string("P5 2 1 65535\n") + std::string("\x80\x00\xff\xff", 4), {128, 255},
         {32768, 65535}},
        {"plain grey, maxval 4095", "P2 3 1 4095 0 1 4095", {0, 0, 255}, {0, 1, 4095}},
        {"raw colour, maxval 1000", std::string("P6 1 1 1000\n") + std::string("\x03\xe8\x01\xf4\x00\x01", 6),
         {static_cast<float>((299 * 255 + 587 * 128 + 114 * 0 + 500) / 1000)}, {luma_1000}},
        {"plain colour, maxval 1000", "P3 1 1 1000 1000 500 1",
         {static_cast<float>((299 * 255 + 587 * 128 + 114 * 0 + 500) / 1000)}, {luma_1000}},
        {"maxval 10, scaled by both", "P2 2 1 10 1 10", {26, 255}, {26, 255}},
        {"bitmap: set (white) pixels 1", "P1 3 1 1 0 1", {0, 255, 0}, {0, 1, 0}},
    };
    for (const SampleFile& f : files) {
        SCOPED_TRACE(f.what);
        writeBytes(path("f.pnm"), textBytes(f.bytes));
        IMGFLT scaled, values;
        le(scaled, path("f.pnm"));
        leValores(values, path("f.pnm"));
        // Both totals are checked before the loop reads through the raw pointers.
        ASSERT_EQ(scaled.total(), static_cast<int>(f.scaled.size()));
        ASSERT_EQ(values.total(), static_cast<int>(f.samples.size()));
        for (size_t k = 0; k < f.samples.size(); ++k) {
            EXPECT_EQ(scaled.data()[k], f.scaled[k]) << k;
            EXPECT_EQ(values.data()[k], f.samples[k]) << k;
        }
    }
}

// Four bytes a pixel: a file whose grey image fits the 1 GiB cap but whose
// float image does not is refused before anything is made.
TEST_F(Netpbm, TheReadOfValuesCapsTheFloatImage) {
    // Only a header, with no pixels behind it. 65536 x 5000 is 327680000 pixels: as grey bytes
    // that is under the cap of 1073741824, as floats it is 1310720000 bytes and over it.
    writeBytes(path("tall.pgm"), textBytes("P5 65536 5000 65535\n"));
    recordReports();
    IMGGRY grey;
    le(grey, path("tall.pgm"));
    // The grey read accepts the size and fails later, on the missing body; the different reason
    // below shows that leValores stops at the size.
    EXPECT_TRUE(reportedOnce("Erro le: arquivo truncado: " + path("tall.pgm")));
    IMGFLT values;
    leValores(values, path("tall.pgm"));
    EXPECT_TRUE(reportedOnce("Erro le: dimensoes invalidas: " + path("tall.pgm")));
    // The image started empty and must still be so.
    EXPECT_EQ(values.rows(), 0);
}

}  // namespace
}  // namespace io_test
