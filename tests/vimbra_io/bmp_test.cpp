// Windows bitmaps: ours against OpenCV and Pillow, other writers' files, the
// palette rules, both row orders, and malformed files.
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "common/opencv_images.h"
#include "bmp_builder.h"
#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

using testcommon::colourFromMat;
using testcommon::greyFromMat;
using testcommon::toCv;

// Checks bitmap reading and writing from both sides. Images written by imp are decoded by OpenCV
// and Pillow, and files from those libraries or assembled field by field with BmpBuilder are read
// back by le, with TipoImg giving the code of many of them. Files live under the fixture's path(),
// and pixels are compared in memory or as raw RGB or grey bytes. The malformed files need
// recordReports() before the first le, because a report otherwise arrives as an exception.
class Bmp : public FileTest {};

// The widths leave every row short of a multiple of 4 bytes, so a wrong row stride shows up as
// shifted pixels: 41 one-bit pixels take 6 bytes padded to 8, 13 grey ones go to 16, 7 colour ones
// take 21 padded to 24, and 9 grey ones go to 12.
TEST_F(Bmp, OpenCvReadsWhatWeWrite) {
    const IMGBIN binary = randomBinary(7, 41, 1);
    const IMGGRY grey = randomGrey(5, 13, 2);
    const IMGCOR colour = randomColour(6, 7, 3);
    const IMGFLT real = randomFloat(4, 9, 4);
    imp(binary, path("b.bmp"));
    imp(grey, path("g.bmp"));
    imp(colour, path("c.bmp"));
    imp(real, path("f.bmp"));
    EXPECT_TRUE(samePixels(greyFromMat(cv::imread(path("b.bmp"), cv::IMREAD_GRAYSCALE)), greyOf(binary)));
    EXPECT_TRUE(samePixels(greyFromMat(cv::imread(path("g.bmp"), cv::IMREAD_GRAYSCALE)), grey));
    EXPECT_TRUE(samePixels(colourFromMat(cv::imread(path("c.bmp"), cv::IMREAD_COLOR)), colour));
    // The float image is stored as 8-bit grey, so the reference is its greyOf conversion and not
    // the float values themselves.
    EXPECT_TRUE(samePixels(greyFromMat(cv::imread(path("f.bmp"), cv::IMREAD_GRAYSCALE)), greyOf(real)));
    EXPECT_EQ(TipoImg(path("b.bmp")), vimbra::kBmpBinary);
    EXPECT_EQ(TipoImg(path("g.bmp")), vimbra::kBmpPalette);
    EXPECT_EQ(TipoImg(path("c.bmp")), vimbra::kBmpColour);
}

// A row of 11 grey bytes is stored as 12, so the reader has to skip one padding byte per row. The
// target image starts without a size and must take it from the file.
TEST_F(Bmp, WeReadWhatOpenCvWrites) {
    const IMGGRY grey = randomGrey(9, 11, 5);
    ASSERT_TRUE(cv::imwrite(path("g.bmp"), toCv(grey)));
    IMGGRY read;
    le(read, path("g.bmp"));
    EXPECT_TRUE(samePixels(read, grey));
}

// Pillow reads our files (mode, size and pixels), and we read Pillow's:
// 1-bit, 8-bit grey, 8-bit with a colour palette, 24-bit.
TEST_F(Bmp, AgreesWithPillow) {
    const IMGBIN binary = randomBinary(5, 37, 6);
    const IMGGRY grey = randomGrey(3, 10, 7);
    const IMGCOR colour = randomColour(4, 5, 8);
    imp(binary, path("ours_b.bmp"));
    imp(grey, path("ours_g.bmp"));
    imp(colour, path("ours_c.bmp"));
    // The script must succeed before anything below runs, since the later checks read the files it
    // leaves. The thresholded picture holds just 0 and 255, so converting it to mode 1 dithers
    // nothing. The adaptive palette keeps 5 colours for 10 different pixels, which is why the
    // reference for pil_p is the reduced picture and not c.
    ASSERT_TRUE(python(R"(
import sys
from PIL import Image
d = ')" + dir_ + R"('
for name, mode in [('ours_b', 'L'), ('ours_g', 'L'), ('ours_c', 'RGB')]:
    im = Image.open(d + '/' + name + '.bmp')
    open(d + '/' + name + '.raw', 'wb').write(im.convert(mode).tobytes())
    open(d + '/' + name + '.mode', 'w').write(im.mode)
g = Image.frombytes('L', (7, 3), bytes(range(0, 210, 10)))
c = Image.frombytes('RGB', (5, 2), bytes(range(7, 37)))
g.save(d + '/pil_g.bmp')
c.save(d + '/pil_c.bmp')
g.point(lambda v: 255 if v >= 100 else 0).convert('1').save(d + '/pil_b.bmp')
p = c.convert('P', palette=Image.ADAPTIVE, colors=5)
p.save(d + '/pil_p.bmp')
for name, im in [('pil_g', g), ('pil_c', c), ('pil_b', g.point(lambda v: 255 if v >= 100 else 0)), ('pil_p', p.convert('RGB'))]:
    open(d + '/' + name + '.raw', 'wb').write(im.tobytes())
)"));
    // The mode tells how Pillow understood the palette: it answers 1 or L only when the entries
    // are the plain black and white pair or the full grey ramp, and P for other palettes.
    EXPECT_EQ(readBytes(path("ours_b.mode")), textBytes("1"));
    EXPECT_EQ(readBytes(path("ours_g.mode")), textBytes("L"));
    EXPECT_EQ(readBytes(path("ours_c.mode")), textBytes("RGB"));
    const IMGGRY b = greyOf(binary);
    EXPECT_EQ(readBytes(path("ours_b.raw")), Bytes(b.data(), b.data() + b.total()));
    EXPECT_EQ(readBytes(path("ours_g.raw")), Bytes(grey.data(), grey.data() + grey.total()));
    // The cast relies on COR being three adjacent bytes in the order red, green, blue, which is
    // the layout that tobytes gives for RGB.
    const uint8_t* c = reinterpret_cast<const uint8_t*>(colour.data());
    EXPECT_EQ(readBytes(path("ours_c.raw")), Bytes(c, c + 3 * colour.total()));

    IMGGRY g_read;
    le(g_read, path("pil_g.bmp"));
    EXPECT_EQ(Bytes(g_read.data(), g_read.data() + g_read.total()), readBytes(path("pil_g.raw")));
    IMGBIN b_read;
    le(b_read, path("pil_b.bmp"));
    EXPECT_EQ(TipoImg(path("pil_b.bmp")), vimbra::kBmpBinary);
    const IMGGRY b_grey = greyOf(b_read);
    EXPECT_EQ(Bytes(b_grey.data(), b_grey.data() + b_grey.total()), readBytes(path("pil_b.raw")));
    for (const char* name : {"pil_c", "pil_p"}) {
        SCOPED_TRACE(name);
        IMGCOR read;
        le(read, path(std::string(name) + ".bmp"));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(read.data());
        EXPECT_EQ(Bytes(bytes, bytes + 3 * read.total()), readBytes(path(std::string(name) + ".raw")));
    }
    EXPECT_EQ(TipoImg(path("pil_p.bmp")), vimbra::kBmpPalette);
}

// A 1-bit pixel is set where its palette colour is bright, whichever index that is.
TEST_F(Bmp, OneBitPaletteDecidesSetPixels) {
    BmpBuilder f;
    f.width = 3;
    f.height = 2;
    f.bits = 1;
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, of which a width of 3 uses the
    // first three bits. Each row fills one byte and is padded to 4.
    f.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};  // bottom row 1 0 1, top row 0 1 0
    for (uint32_t white_index : {0u, 1u}) {
        SCOPED_TRACE(white_index);
        f.palette = white_index == 0 ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{0, 0xFFFFFF};
        writeBytes(path("mono.bmp"), f.build());
        IMGBIN read;
        le(read, path("mono.bmp"));
        ASSERT_EQ(read.rows(), 2);
        // With white at index 1 the set pixels are the 1 bits, and with white at index 0 they are
        // the 0 bits. The top left pixel has index 0, so it is set only in the second arrangement.
        const bool one = white_index == 1;
        EXPECT_EQ(read.get(0, 0), !one);
        EXPECT_EQ(read.get(0, 1), one);
        EXPECT_EQ(read.get(1, 0), one);
        EXPECT_EQ(read.get(1, 1), !one);
        EXPECT_EQ(read.get(1, 2), one);
    }
}

// Rows bottom-up for a positive height, top-down for a negative one; a short palette.
TEST_F(Bmp, RowOrderAndShortPalette) {
    BmpBuilder f;
    f.width = 1;
    f.height = 2;
    f.bits = 8;
    f.palette = {0x000000, 0x101010, 0x808080};
    // Two rows of one pixel, index 1 stored first and index 2 second. With height 2 the first
    // stored row is the bottom one, so the top pixel is entry 2, 0x80; with height -2 it is entry
    // 1, 0x10.
    f.pixels = {1, 0, 0, 0, 2, 0, 0, 0};
    for (int sign : {1, -1}) {
        f.height = 2 * sign;
        writeBytes(path("order.bmp"), f.build());
        IMGGRY read;
        le(read, path("order.bmp"));
        ASSERT_EQ(read.rows(), 2);
        EXPECT_EQ(read(0, 0), sign > 0 ? 0x80 : 0x10);
        EXPECT_EQ(read(1, 0), sign > 0 ? 0x10 : 0x80);
    }
    // A colour palette gives colour pixels, and grey through luma.
    f.height = 2;
    // Entries read as 0xRRGGBB. The pixel bytes are still 1 and 2 and the height is positive
    // again, so the top pixel takes entry 2, blue, and the bottom one entry 1, green.
    f.palette = {0xFF0000, 0x00FF00, 0x0000FF};
    writeBytes(path("colour.bmp"), f.build());
    IMGCOR colour;
    le(colour, path("colour.bmp"));
    EXPECT_EQ(colour(0, 0), (COR{0, 0, 255}));
    EXPECT_EQ(colour(1, 0), (COR{0, 255, 0}));
    IMGGRY grey;
    le(grey, path("colour.bmp"));
    EXPECT_EQ(grey(0, 0), lumaOf(COR{0, 0, 255}));
}

// Each case spoils one aspect of a valid file and names the reason that le must report. Values
// that contradict the format give "cabecalho invalido", while real variants that the reader does
// not take, such as bit fields or 32-bit pixels, give "formato nao suportado".
TEST_F(Bmp, RefusesMalformedFiles) {
    BmpBuilder good;
    // These 16 bytes are exactly the pixel data that the builder's default size needs: dropping
    // one byte, or asking for a third row, must already count as truncated.
    good.pixels = Bytes(16, 7);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // Changes a copy of the good file, so no case inherits the damage of an earlier one.
    auto with = [&](auto change) {
        BmpBuilder f = good;
        change(f);
        return f.build();
    };
    Bytes cut = good.build();
    // The file and info headers take 14 + 40 = 54 bytes, so 30 bytes end inside the info header.
    cut.resize(30);
    Bytes short_body = good.build();
    short_body.pop_back();
    const Case cases[] = {
        {"header cut short", cut, "arquivo truncado"},
        {"pixels cut short", short_body, "arquivo truncado"},
        {"RLE8 on 24-bit rows", with([](BmpBuilder& f) { f.compression = 1; }), "cabecalho invalido"},
        {"RLE4 on 8-bit rows", with([](BmpBuilder& f) {
             f.bits = 8;
             f.palette = {0, 0xFFFFFF};
             f.compression = 2;
         }), "cabecalho invalido"},
        {"bit fields", with([](BmpBuilder& f) { f.compression = 3; }), "formato nao suportado"},
        {"unknown compression", with([](BmpBuilder& f) { f.compression = 77; }), "cabecalho invalido"},
        {"16-bit", with([](BmpBuilder& f) { f.bits = 16; }), "formato nao suportado"},
        {"32-bit", with([](BmpBuilder& f) { f.bits = 32; }), "formato nao suportado"},
        {"7-bit", with([](BmpBuilder& f) { f.bits = 7; }), "cabecalho invalido"},
        {"two planes", with([](BmpBuilder& f) { f.planes = 2; }), "cabecalho invalido"},
        {"OS/2 header", with([](BmpBuilder& f) { f.info_size = 12; }), "formato nao suportado"},
        {"odd header size", with([](BmpBuilder& f) { f.info_size = 44; }), "cabecalho invalido"},
        {"zero width", with([](BmpBuilder& f) { f.width = 0; }), "dimensoes invalidas"},
        {"negative width", with([](BmpBuilder& f) { f.width = -2; }), "dimensoes invalidas"},
        {"zero height", with([](BmpBuilder& f) { f.height = 0; }), "dimensoes invalidas"},
        {"height over 65536", with([](BmpBuilder& f) { f.height = 70000; }), "dimensoes invalidas"},
        {"most negative height", with([](BmpBuilder& f) { f.height = INT32_MIN; }), "dimensoes invalidas"},
        {"image over 1 GiB", with([](BmpBuilder& f) { f.width = f.height = 40000; }), "dimensoes invalidas"},
        {"rows past the file", with([](BmpBuilder& f) { f.height = 3; }), "arquivo truncado"},
        {"offset past the file", with([](BmpBuilder& f) { f.offset = 5000; }), "arquivo truncado"},
        {"offset inside the header", with([](BmpBuilder& f) { f.offset = 20; }), "cabecalho invalido"},
        {"palette over 256 colours", with([](BmpBuilder& f) {
             f.bits = 8;
             f.palette.assign(4, 0);
             // The claimed count alone must be refused: just 4 entries are given, yet the expected
             // reason is a bad header and not a truncated file, so the limit of 256 is tested
             // before the palette's length.
             f.colours_used = 300;
         }), "cabecalho invalido"},
        {"palette cut short", with([](BmpBuilder& f) {
             f.bits = 8;
             f.palette.clear();
             // 1078 is where the pixels start after a full palette: 14 + 40 + 256 x 4.
             f.offset = 1078;
             f.pixels.clear();
         }), "arquivo truncado"},
        {"index beyond the palette", with([](BmpBuilder& f) {
             f.bits = 8;
             f.palette = {0, 0xFFFFFF};
             // The second byte is index 2, while two colours allow only 0 and 1.
             f.pixels = {1, 2, 0, 0, 0, 1, 0, 0};
         }), "conteudo invalido"},
        {"1-bit index beyond a one-colour palette", with([](BmpBuilder& f) {
             f.bits = 1;
             f.palette = {0};
             // The top bit of 0x80 is index 1, which a palette with a single entry does not have,
             // even though one bit can hold no larger value.
             f.pixels = {0x80, 0, 0, 0, 0, 0, 0, 0};
         }), "conteudo invalido"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.bmp"), c.bytes);
        // The image starts with pixels of its own, so a reader that resized or cleared it before
        // finding the error would be caught by the comparison below.
        IMGCOR image = randomColour(1, 2, 3);
        const IMGCOR before = image;
        le(image, path("bad.bmp"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.bmp")));
        EXPECT_TRUE(samePixels(image, before));
    }
}

}  // namespace
}  // namespace io_test
