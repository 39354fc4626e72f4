// TGA files: ours against Pillow, Pillow's in both origins and with
// run-length packets, hand-made layouts, and malformed files.
#include <string>
#include <vector>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

class Tga : public FileTest {};

// Builds the 18-byte header: three type bytes, nine zeros for the colour map description and the
// image origin, then width, height, depth and descriptor. Columns come before rows here, the
// reverse of the image constructors.
Bytes tgaHeader(int id_length, int map_type, int type, int cols, int rows, int depth, int descriptor) {
    Bytes h = {static_cast<uint8_t>(id_length), static_cast<uint8_t>(map_type), static_cast<uint8_t>(type),
               0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(h, static_cast<uint32_t>(cols));
    put16(h, static_cast<uint32_t>(rows));
    h.push_back(static_cast<uint8_t>(depth));
    h.push_back(static_cast<uint8_t>(descriptor));
    return h;
}

// Views the pixels as plain bytes, which needs COR to be exactly three bytes without padding. The
// result is in red, green, blue order, the same as Pillow's tobytes for an RGB image, so the two
// can be compared directly.
Bytes colourBytes(const IMGCOR& image) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data());
    return Bytes(p, p + 3 * image.total());
}

TEST_F(Tga, PillowReadsWhatWeWrite) {
    const IMGGRY grey = randomGrey(7, 9, 1);
    const IMGCOR colour = randomColour(5, 6, 2);
    const IMGBIN binary = randomBinary(3, 40, 3);
    imp(grey, path("g.tga"));
    imp(colour, path("c.tga"));
    imp(binary, path("b.tga"));
    // The script is one raw string split around dir_, so its lines must stay at the left margin
    // for Python. The directory lands inside single quotes and must not contain one.
    ASSERT_TRUE(python(R"(
from PIL import Image
d = ')" + dir_ + R"('
for name in ['g', 'c', 'b']:
    im = Image.open(d + '/' + name + '.tga')
    open(d + '/' + name + '.raw', 'wb').write(im.tobytes())
    open(d + '/' + name + '.mode', 'w').write(im.mode)
)"));
    // The modes are checked before the pixels because raw bytes alone do not say how many channels
    // they stand for.
    EXPECT_EQ(readBytes(path("g.mode")), textBytes("L"));
    EXPECT_EQ(readBytes(path("c.mode")), textBytes("RGB"));
    EXPECT_EQ(readBytes(path("g.raw")), Bytes(grey.data(), grey.data() + grey.total()));
    EXPECT_EQ(readBytes(path("c.raw")), colourBytes(colour));
    // The binary image is expected as one grey byte per pixel, 0 or 255, so b.raw holds 3 x 40 =
    // 120 bytes rather than packed bits.
    const IMGGRY b = greyOf(binary);
    EXPECT_EQ(readBytes(path("b.raw")), Bytes(b.data(), b.data() + b.total()));
    EXPECT_EQ(TipoImg(path("g.tga")), 10);
    EXPECT_EQ(TipoImg(path("c.tga")), 11);
}

// Pillow's files: grey, colour and colour with alpha, uncompressed and run-length
// coded, with the origin at the bottom (Pillow's default) or at the top.
TEST_F(Tga, WeReadWhatPillowWrites) {
    // The .raw files hold the expected pixels from the top row down, whatever the orientation of
    // the TGA, and for RGBA without the alpha channel. A row of 150 pixels is longer than the 128
    // that one packet can hold, so run-length coded rows need several packets.
    ASSERT_TRUE(python(R"(
from PIL import Image
d = ')" + dir_ + R"('
import random
random.seed(5)
def picture(mode, w, h):
    n = len(mode) * w * h
    # runs of equal pixels and noise, so that both packet kinds occur
    data = bytes((k // 7) % 256 if k % 50 < 30 else random.randrange(256) for k in range(n))
    return Image.frombytes(mode, (w, h), data)
for mode in ['L', 'RGB', 'RGBA']:
    im = picture(mode, 150, 9)
    open(d + '/' + mode + '.raw', 'wb').write(im.convert('L' if mode == 'L' else 'RGB').tobytes())
    for compression in [None, 'tga_rle']:
        for orientation in [-1, 1]:
            name = '%s_%s_%d.tga' % (mode, compression, orientation)
            im.save(d + '/' + name, compression=compression, orientation=orientation)
)"));
    for (const char* mode : {"L", "RGB", "RGBA"}) {
        const Bytes expected = readBytes(path(std::string(mode) + ".raw"));
        // These strings must match the names the script builds: Python's %s turns None into the
        // text "None".
        for (const char* compression : {"None", "tga_rle"}) {
            for (const char* orientation : {"-1", "1"}) {
                const std::string name = path(std::string(mode) + "_" + compression + "_" + orientation + ".tga");
                SCOPED_TRACE(name);
                // Each file is read into its own kind of image, so no pixel conversion can hide a
                // wrong value; RGBA files count as colour.
                if (std::string(mode) == "L") {
                    IMGGRY read;
                    le(read, name);
                    EXPECT_EQ(Bytes(read.data(), read.data() + read.total()), expected);
                    EXPECT_EQ(TipoImg(name), 10);
                } else {
                    IMGCOR read;
                    le(read, name);
                    EXPECT_EQ(colourBytes(read), expected);
                    EXPECT_EQ(TipoImg(name), 11);
                }
            }
        }
    }
}

// The ID field is skipped; bit 4 stores columns right to left; run-length
// packets may run across rows.
TEST_F(Tga, HandMadeLayouts) {
    // The first stored pixel is the bottom right one. The stored row 1 2 3 becomes the lower row
    // as 3 2 1, and 4 5 6 the upper row as 6 5 4. The ID length 5 matches "ident"; if it were not
    // skipped, the letters would be taken for pixels.
    Bytes file = tgaHeader(5, 0, 3, 3, 2, 8, 0x10);  // bottom-left origin, right to left
    append(file, textBytes("ident"));
    append(file, {1, 2, 3, 4, 5, 6});
    writeBytes(path("mirror.bin"), file);
    IMGGRY read;
    le(read, path("mirror.bin"));  // found by its header, whatever the name
    ASSERT_EQ(read.rows(), 2);
    EXPECT_EQ(std::vector<int>(read.data(), read.data() + 6), (std::vector<int>{6, 5, 4, 3, 2, 1}));

    // The high bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x83 repeats 9 four times, and 0x01 is followed by two literal pixels. Bit 5 of the
    // descriptor puts the origin at the top, so the rows are 9 9 9 and 9 7 8.
    Bytes rle = tgaHeader(0, 0, 11, 3, 2, 8, 0x20);
    append(rle, {0x83, 9, 0x01, 7, 8});  // a run of 4 across the row end, then 2 raw pixels
    writeBytes(path("rle.tga"), rle);
    le(read, path("rle.tga"));
    EXPECT_EQ(std::vector<int>(read.data(), read.data() + 6), (std::vector<int>{9, 9, 9, 9, 7, 8}));
    EXPECT_EQ(TipoImg(path("rle.tga")), 10);

    // Pixels are stored as blue, green, red, alpha, so 1, 2, 3, 200 reads as COR{3, 2, 1}. The
    // second pixel has alpha 0 and still keeps its colour: alpha is dropped, not blended in.
    // Descriptor 0x28 means top origin with 8 alpha bits.
    Bytes alpha = tgaHeader(0, 0, 2, 2, 1, 32, 0x28);
    append(alpha, {1, 2, 3, 200, 4, 5, 6, 0});
    writeBytes(path("alpha.tga"), alpha);
    IMGCOR colour;
    le(colour, path("alpha.tga"));
    EXPECT_EQ(colour(0, 0), (COR{3, 2, 1}));
    EXPECT_EQ(colour(0, 1), (COR{6, 5, 4}));
}

TEST_F(Tga, RefusesMalformedFiles) {
    // Appends n filler bytes to a copy of the header. Most cases get exactly the pixel bytes their
    // size and depth call for, so the refusal must come from the header field under test and not
    // from a short file.
    auto pixels = [](Bytes header, size_t n) {
        header.resize(header.size() + n, 1);
        return header;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
        int code = 0;  // TipoImg's: it reads the header and the file's length only
    };
    // Each stream breaks in a different place. 0x82 is a run of 3 in an image of 2 pixels. 0x02
    // announces 3 raw pixels of 3 bytes, but only 7 of the 9 bytes follow. For 200 x 200 pixels at
    // least 313 packets of 2 bytes are needed, 626 bytes, so two bytes can be refused by length
    // alone.
    Bytes rle_past_image = tgaHeader(0, 0, 11, 2, 1, 8, 0);
    append(rle_past_image, {0x82, 5});
    Bytes rle_past_file = tgaHeader(0, 0, 10, 4, 1, 24, 0);
    append(rle_past_file, {0x02, 1, 2, 3, 4, 5, 6, 7});
    Bytes rle_no_packets = tgaHeader(0, 0, 11, 200, 200, 8, 0);
    append(rle_no_packets, {0xFF, 1});
    // Only the two cases that break inside the packets carry a code, since their headers and
    // lengths pass; the others keep 0. Descriptor 0x40 asks for interleaving, and 0x0C claims 12
    // alpha bits where a 32-bit pixel has 8 to spare. The cut pixels are 11 bytes of the 12
    // needed.
    const Case cases[] = {
        {"shorter than the header", Bytes(10, 0), "arquivo truncado"},
        {"colour-mapped", pixels(tgaHeader(0, 1, 1, 2, 2, 8, 0), 4), "formato nao suportado"},
        {"colour-mapped, run-length", pixels(tgaHeader(0, 1, 9, 2, 2, 8, 0), 4), "formato nao suportado"},
        {"colour map with true colour", pixels(tgaHeader(0, 1, 2, 2, 2, 24, 0), 12), "formato nao suportado"},
        {"no image data", pixels(tgaHeader(0, 0, 0, 2, 2, 8, 0), 4), "cabecalho invalido"},
        {"unknown type", pixels(tgaHeader(0, 0, 5, 2, 2, 8, 0), 4), "cabecalho invalido"},
        {"16-bit colour", pixels(tgaHeader(0, 0, 2, 2, 2, 16, 0), 8), "formato nao suportado"},
        {"8-bit colour", pixels(tgaHeader(0, 0, 2, 2, 2, 8, 0), 4), "cabecalho invalido"},
        {"24-bit grey", pixels(tgaHeader(0, 0, 3, 2, 2, 24, 0), 12), "cabecalho invalido"},
        {"interleaved rows", pixels(tgaHeader(0, 0, 3, 2, 2, 8, 0x40), 4), "formato nao suportado"},
        {"too many alpha bits", pixels(tgaHeader(0, 0, 2, 2, 2, 32, 0x0C), 16), "cabecalho invalido"},
        {"zero width", pixels(tgaHeader(0, 0, 3, 0, 2, 8, 0), 4), "dimensoes invalidas"},
        {"zero height", pixels(tgaHeader(0, 0, 3, 2, 0, 8, 0), 4), "dimensoes invalidas"},
        {"pixels cut short", pixels(tgaHeader(0, 0, 2, 2, 2, 24, 0), 11), "arquivo truncado"},
        {"ID field past the file", tgaHeader(40, 0, 3, 1, 1, 8, 0), "arquivo truncado"},
        {"run past the image", rle_past_image, "conteudo invalido", vimbra::kTgaGrey},
        {"raw packet past the file", rle_past_file, "arquivo truncado", vimbra::kTgaColour},
        {"too few bytes for the packets", rle_no_packets, "arquivo truncado"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.tga"), c.bytes);
        IMGGRY image = randomGrey(2, 2, 1);
        const IMGGRY before = image;
        le(image, path("bad.tga"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.tga")));
        EXPECT_TRUE(samePixels(image, before));
        EXPECT_EQ(TipoImg(path("bad.tga")), c.code);
        // Under another name, a file that does not look like TGA is not taken for one.
        writeBytes(path("bad.dat"), c.bytes);
        le(image, path("bad.dat"));
        // The first read has already reported once, so a count of 1 needs reportedOnce to leave
        // the record empty. Only the number of messages is checked, as the reason may differ under
        // this name.
        EXPECT_EQ(RecordErros::messages().size(), 1u);
        // Empties the record so that this message is not counted in the next case.
        RecordErros::clear();
    }
}

}  // namespace
}  // namespace io_test
