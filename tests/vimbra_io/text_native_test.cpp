// The text form and the library's binary form: the exact bytes written,
// what the text reader tolerates, and malformed files.
#include <cstdio>
#include <cstring>
#include <string>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

class TextForm : public FileTest {};
class NativeForm : public FileTest {};

// The iterator pair keeps each byte, so a zero byte would show up in a comparison instead of
// ending the string.
std::string fileText(const std::string& file) {
    const Bytes b = readBytes(file);
    return std::string(b.begin(), b.end());
}

TEST_F(TextForm, WritesOneLinePerRow) {
    IMGGRY grey(2, 3);
    const uint8_t g[] = {0, 9, 10, 99, 100, 255};
    // One copy fills both rows, which relies on the rows lying one after the other without
    // padding: g[3], 99, becomes pixel (1, 0) and starts the second line of the text.
    std::memcpy(grey.data(), g, 6);
    imp(grey, path("g.txt"));
    EXPECT_EQ(fileText(path("g.txt")), "IMGGRY 2 3\n0 9 10\n99 100 255\n");

    IMGBIN binary(2, 2);
    // Only two pixels are set; the other two are expected as 0, so the test also relies on a new
    // IMGBIN starting out cleared. The text holds 0 and 1 here, not the 0 and 255 of the grey
    // conversion.
    binary.set(0, 1, true);
    binary.set(1, 0, true);
    imp(binary, path("b.txt"));
    EXPECT_EQ(fileText(path("b.txt")), "IMGBIN 2 2\n0 1\n1 0\n");

    IMGCOR colour(1, 2);
    colour(0, 0) = COR{1, 2, 3};
    colour(0, 1) = COR{255, 0, 128};
    imp(colour, path("c.txt"));
    // Channels and pixels are separated by the same single blank, so a row of n colour pixels is
    // 3n numbers, here 6.
    EXPECT_EQ(fileText(path("c.txt")), "IMGCOR 1 2\n1 2 3 255 0 128\n");

    // Floats as printf's "%.9g" prints them.
    const IMGFLT real = randomFloat(3, 4, 7);
    imp(real, path("f.txt"));
    // Nine significant digits are enough to tell any two floats apart, so this text form can be
    // read back to the identical value. The expected text is built with the same format instead of
    // being spelled out for random values.
    std::string expected = "IMGFLT 3 4\n";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", real(i, j));
            expected += text;
            // The last column takes the line end in place of the blank, so a trailing blank in the
            // written row would fail the comparison.
            expected += j == 3 ? "\n" : " ";
        }
    EXPECT_EQ(fileText(path("f.txt")), expected);
    // All four files share one suffix, so these codes have to tell the kinds apart by what the
    // files contain.
    EXPECT_EQ(TipoImg(path("b.txt")), 64);
    EXPECT_EQ(TipoImg(path("g.txt")), 65);
    EXPECT_EQ(TipoImg(path("c.txt")), 66);
    EXPECT_EQ(TipoImg(path("f.txt")), 67);
}

TEST_F(TextForm, ToleratesLineEndsAndBlanks) {
    // Covers repeated blanks, tabs and blanks before a line end, CRLF, leading zeros (007 is
    // decimal 7) and empty lines after the last row. An empty line between rows is a different
    // matter: RefusesMalformedFiles expects an error for it.
    writeBytes(path("crlf.txt"), textBytes("IMGGRY  2\t2 \r\n007 8\t\r\n  9   10   \r\n\r\n\n  \n"));
    IMGGRY read;
    le(read, path("crlf.txt"));
    ASSERT_EQ(read.rows(), 2);
    EXPECT_EQ(read(0, 0), 7);
    EXPECT_EQ(read(0, 1), 8);
    EXPECT_EQ(read(1, 0), 9);
    EXPECT_EQ(read(1, 1), 10);

    // 1e-45 is below the normal float range and must arrive as the smallest subnormal, not as 0 or
    // a range error. The sign of -0 needs signbit, because -0 compares equal to 0.
    writeBytes(path("f.txt"), textBytes("IMGFLT 1 5\ninf -inf nan 1e-45 -0"));  // no final line end
    IMGFLT real;
    le(real, path("f.txt"));
    ASSERT_EQ(real.cols(), 5);
    EXPECT_EQ(real(0, 0), INFINITY);
    EXPECT_EQ(real(0, 1), -INFINITY);
    EXPECT_TRUE(std::isnan(real(0, 2)));
    EXPECT_EQ(real(0, 3), 1e-45f);
    EXPECT_TRUE(std::signbit(real(0, 4)));
}

TEST_F(TextForm, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        const char* text;
        const char* reason;
    };
    // The size cases separate two limits. 30000 x 30000 colour pixels need 2.7 billion bytes, over
    // 1 GiB, so the dimensions are refused; the same size in grey needs 900 million, which is
    // allowed, and fails only because the file is far too short for that many values. Likewise a
    // missing row counts as truncation, but a row with a missing value counts as bad content.
    const Case cases[] = {
        {"empty file", "", "arquivo truncado"},
        {"unknown kind", "IMGSHT 1 1\n0\n", "formato desconhecido"},
        {"one size", "IMGGRY 1\n0\n", "cabecalho invalido"},
        {"three sizes", "IMGGRY 1 1 1\n0\n", "cabecalho invalido"},
        {"negative size", "IMGGRY -1 1\n0\n", "cabecalho invalido"},
        {"size with letters", "IMGGRY 1x 1\n0\n", "cabecalho invalido"},
        {"zero rows", "IMGGRY 0 1\n", "dimensoes invalidas"},
        {"side over 65536", "IMGGRY 65537 1\n0\n", "dimensoes invalidas"},
        {"image over 1 GiB", "IMGCOR 30000 30000\n", "dimensoes invalidas"},
        {"more values than the file has characters", "IMGGRY 30000 30000\n1\n", "arquivo truncado"},
        {"rows missing", "IMGGRY 3 1\n1\n2\n", "arquivo truncado"},
        {"a value missing", "IMGGRY 2 2\n1 2\n3\n", "conteudo invalido"},
        {"a value too many", "IMGGRY 1 2\n1 2 3\n", "conteudo invalido"},
        {"blank line between rows", "IMGGRY 2 1\n1\n\n2\n", "conteudo invalido"},
        {"text after the rows", "IMGGRY 1 1\n1\nmore\n", "conteudo invalido"},
        {"grey 256", "IMGGRY 1 1\n256\n", "conteudo invalido"},
        {"grey -1", "IMGGRY 1 1\n-1\n", "conteudo invalido"},
        {"grey with a sign", "IMGGRY 1 1\n+1\n", "conteudo invalido"},
        {"grey with a fraction", "IMGGRY 1 1\n1.5\n", "conteudo invalido"},
        {"binary 2", "IMGBIN 1 2\n0 2\n", "conteudo invalido"},
        {"colour short of a channel", "IMGCOR 1 1\n1 2\n", "conteudo invalido"},
        {"float garbage", "IMGFLT 1 1\nabc\n", "conteudo invalido"},
        {"float with trailing letters", "IMGFLT 1 1\n1.5f\n", "conteudo invalido"},
        {"float beyond the range", "IMGFLT 1 1\n1e50\n", "conteudo invalido"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.txt"), textBytes(c.text));
        // The target starts with known random pixels, so the comparison at the end of the loop
        // shows that a refused read changes neither its size nor its contents.
        IMGGRY image = randomGrey(1, 3, 4);
        const IMGGRY before = image;
        le(image, path("bad.txt"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.txt")));
        EXPECT_TRUE(samePixels(image, before));
    }
}

// Gives 18 bytes: nine characters, one for the kind and four for each side. Nothing is checked, so
// the malformed cases can pass in impossible kinds and sizes.
Bytes nativeHeader(uint8_t kind, uint32_t rows, uint32_t cols) {
    Bytes b = textBytes("VIMBRAIMG");
    b.push_back(kind);
    put32(b, rows);
    put32(b, cols);
    return b;
}

TEST_F(NativeForm, WritesHeaderAndRawRows) {
    IMGGRY grey(2, 3);
    const uint8_t g[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(grey.data(), g, 6);
    imp(grey, path("g.img"));
    Bytes expected = nativeHeader(1, 2, 3);
    // The same six bytes serve as six grey pixels here and as two colour pixels below, which pins
    // the channel order in the file to that of COR, with no padding.
    append(expected, Bytes(g, g + 6));
    EXPECT_EQ(readBytes(path("g.img")), expected);

    IMGCOR colour(1, 2);
    colour(0, 0) = COR{1, 2, 3};
    colour(0, 1) = COR{4, 5, 6};
    imp(colour, path("c.img"));
    expected = nativeHeader(2, 1, 2);
    append(expected, Bytes(g, g + 6));
    EXPECT_EQ(readBytes(path("c.img")), expected);

    IMGFLT real(1, 2);
    real(0, 0) = 1.0f;    // 0x3F800000
    real(0, 1) = -2.5f;   // 0xC0200000
    imp(real, path("f.img"));
    expected = nativeHeader(3, 1, 2);
    // Each float is stored low byte first, so 0x3F800000 becomes 0, 0, 0x80, 0x3F.
    append(expected, {0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC0});
    EXPECT_EQ(readBytes(path("f.img")), expected);

    // A binary image goes as grey 0 and 255.
    IMGBIN binary(1, 2);
    binary.set(0, 1, true);
    imp(binary, path("b.img"));
    expected = nativeHeader(1, 1, 2);
    append(expected, {0, 255});
    EXPECT_EQ(readBytes(path("b.img")), expected);
    // The binary image is reported with the code for kind 1, grey: nothing in the file records
    // that it was binary.
    EXPECT_EQ(TipoImg(path("b.img")), 30);
    EXPECT_EQ(TipoImg(path("c.img")), 31);
    EXPECT_EQ(TipoImg(path("f.img")), 32);
}

TEST_F(NativeForm, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    Bytes cut = nativeHeader(1, 2, 2);
    // Twelve bytes end the file two bytes into the row count, after a complete name and kind.
    cut.resize(12);
    // The entries with bad sizes carry no pixels at all, yet must be refused for their dimensions,
    // so that check has to come before the one on length. 20000 x 20000 floats need 1.6 billion
    // bytes, over 1 GiB. For the last entry 100 x 100 colour pixels need 30000 bytes and none
    // follow.
    const Case cases[] = {
        {"header cut short", cut, "arquivo truncado"},
        {"kind 0", nativeHeader(0, 1, 1), "cabecalho invalido"},
        {"kind 4", nativeHeader(4, 1, 1), "cabecalho invalido"},
        {"zero columns", nativeHeader(1, 1, 0), "dimensoes invalidas"},
        {"side over 65536", nativeHeader(1, 65537, 1), "dimensoes invalidas"},
        {"sides that overflow 32 bits", nativeHeader(3, 0xFFFFFFFF, 0xFFFFFFFF), "dimensoes invalidas"},
        {"float image over 1 GiB", nativeHeader(3, 20000, 20000), "dimensoes invalidas"},
        {"pixels cut short", nativeHeader(2, 100, 100), "arquivo truncado"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.img"), c.bytes);
        IMGCOR image = randomColour(1, 1, 4);
        const IMGCOR before = image;
        le(image, path("bad.img"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.img")));
        EXPECT_TRUE(samePixels(image, before));
    }
}

}  // namespace
}  // namespace io_test
