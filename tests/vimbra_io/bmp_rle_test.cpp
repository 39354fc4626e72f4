// Run-length encoded and 4-bit bitmaps: the pixels that Pillow reads, the
// escapes Pillow 9 gets wrong (moves, an early end) against hand-worked
// pixels, and every way a run can leave its row, its image or its file.
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

class BmpRle : public FileTest {};

// Grey palettes make the expected pixels read as the indices themselves.
std::vector<uint32_t> greyRamp(int entries, int step) {
    std::vector<uint32_t> palette;
    for (int k = 0; k < entries; ++k) {
        const uint32_t v = static_cast<uint32_t>(k * step);
        palette.push_back(v | (v << 8) | (v << 16));
    }
    return palette;
}

BmpBuilder runLength(int rows, int cols, int bits, const Bytes& runs, std::vector<uint32_t> palette) {
    BmpBuilder f;
    f.width = cols;
    f.height = rows;
    f.bits = static_cast<uint16_t>(bits);
    f.compression = bits == 8 ? 1 : 2;
    f.palette = std::move(palette);
    f.pixels = runs;
    return f;
}

IMGGRY greyFromRows(const std::vector<std::vector<int>>& rows) {
    IMGGRY image(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) image(i, j) = static_cast<uint8_t>(rows[i][j]);
    return image;
}

// A larger picture with long runs, literals of both parities and a colour
// palette, encoded here and decoded by Pillow.
TEST_F(BmpRle, AgreesWithPillow) {
    ASSERT_TRUE(python(R"(
import struct
from PIL import Image
d = ')" + dir_ + R"('
def rows8(w, h):
    return [[(x // 7 + y // 5) % 16 if (x + y) % 11 else (x * y) % 16 for x in range(w)] for y in range(h)]
def encode8(row):
    out, i = bytearray(), 0
    while i < len(row):
        j = i
        while j < len(row) and j - i < 255 and row[j] == row[i]: j += 1
        if j - i >= 3:
            out += bytes([j - i, row[i]]); i = j; continue
        lit = []
        while i < len(row) and len(lit) < 255 and not (i + 2 < len(row) and row[i] == row[i + 1] == row[i + 2]):
            lit.append(row[i]); i += 1
        if len(lit) < 3:
            for v in lit: out += bytes([1, v])
        else:
            out += bytes([0, len(lit)]) + bytes(lit) + (b'\0' if len(lit) % 2 else b'')
    return out
def encode4(row):
    out, i = bytearray(), 0
    while i < len(row):
        n = min(9, len(row) - i)
        out += bytes([n, (row[i] << 4) | row[i + 1 if i + 1 < len(row) else i]])
        for k in range(n): row[i + k] = row[i] if k % 2 == 0 else row[i + 1 if i + 1 < len(row) else i]
        i += n
    return out
def bmp(w, h, bits, rows, encode, pal):
    data = bytearray()
    for y in range(h - 1, -1, -1):
        data += encode(rows[y]) + (b'\0\0' if y else b'')
    data += b'\0\1'
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 1 if bits == 8 else 2, len(data), 2835, 2835, len(pal), 0)
    palette = b''.join(bytes([b, g, r, 0]) for (r, g, b) in pal)
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + palette + data
pal = [(k * 16, 255 - k * 8, (k * 37) % 256) for k in range(16)]
for name, bits, w, h, encode in [('rle8', 8, 61, 40, encode8), ('rle4', 4, 33, 21, encode4)]:
    open(d + '/' + name + '.bmp', 'wb').write(bmp(w, h, bits, rows8(w, h), encode, pal))
    open(d + '/' + name + '.raw', 'wb').write(Image.open(d + '/' + name + '.bmp').convert('RGB').tobytes())
)"));
    for (const char* name : {"rle8", "rle4"}) {
        SCOPED_TRACE(name);
        IMGCOR colour;
        le(colour, path(std::string(name) + ".bmp"));
        const uint8_t* c = reinterpret_cast<const uint8_t*>(colour.data());
        EXPECT_EQ(Bytes(c, c + 3 * colour.total()), readBytes(path(std::string(name) + ".raw")));
        EXPECT_EQ(TipoImg(path(std::string(name) + ".bmp")), vimbra::kBmpPalette);
    }
}

// Moves and an early end leave pixels that no run reaches at palette entry 0.
TEST_F(BmpRle, MovesAndAnEarlyEndLeaveEntryZero) {
    // 4 x 5, bottom row first: 2 x 3, move right 1 and up 1, 2 x 5 (row 2
    // from the bottom), end of row, literal 1 2 3, end of image.
    const Bytes runs = {0x02, 0x03, 0x00, 0x02, 0x01, 0x01, 0x02, 0x05, 0x00, 0x00,
                        0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01};
    writeBytes(path("moves.bmp"), runLength(4, 5, 8, runs, greyRamp(8, 10)).build());
    IMGGRY grey;
    le(grey, path("moves.bmp"));
    EXPECT_TRUE(samePixels(grey, greyFromRows({{0, 0, 0, 0, 0},
                                              {10, 20, 30, 0, 0},
                                              {0, 0, 0, 50, 50},
                                              {30, 30, 0, 0, 0}})));
    // RLE4: nibbles alternate in a run; a literal of 3 takes 2 bytes.
    const Bytes runs4 = {0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x00, 0x01};
    writeBytes(path("rle4.bmp"), runLength(2, 5, 4, runs4, greyRamp(16, 10)).build());
    le(grey, path("rle4.bmp"));
    EXPECT_TRUE(samePixels(grey, greyFromRows({{30, 40, 50, 0, 0}, {10, 20, 10, 20, 10}})));
}

TEST_F(BmpRle, FourBitRowsUncompressed) {
    BmpBuilder f;
    f.width = 3;
    f.height = 2;
    f.bits = 4;
    f.palette = greyRamp(16, 17);
    f.pixels = {0x12, 0x30, 0, 0, 0xFE, 0xD0, 0, 0};  // bottom row 1 2 3, top row F E D
    writeBytes(path("four.bmp"), f.build());
    IMGGRY grey;
    le(grey, path("four.bmp"));
    EXPECT_TRUE(samePixels(grey, greyFromRows({{255, 238, 221}, {17, 34, 51}})));
    EXPECT_EQ(TipoImg(path("four.bmp")), vimbra::kBmpPalette);
}

TEST_F(BmpRle, RefusesRunsThatLeaveTheirBounds) {
    struct Case {
        const char* what;
        int rows, cols, bits;
        Bytes runs;
        const char* reason;
    };
    const Case cases[] = {
        {"run past the row's end", 2, 4, 8, {0x05, 0x01, 0x00, 0x01}, "conteudo invalido"},
        {"literal past the row's end", 2, 4, 8, {0x00, 0x05, 1, 1, 1, 1, 1, 0, 0x00, 0x01}, "conteudo invalido"},
        {"index beyond the palette", 2, 4, 8, {0x02, 0x09, 0x00, 0x01}, "conteudo invalido"},
        {"RLE4 nibble beyond the palette", 2, 4, 4, {0x02, 0x1F, 0x00, 0x01}, "conteudo invalido"},
        {"run above the top row", 1, 4, 8, {0x00, 0x00, 0x02, 0x01, 0x00, 0x01}, "conteudo invalido"},
        {"move past the image", 2, 4, 8, {0x00, 0x02, 0x00, 0x03, 0x00, 0x01}, "conteudo invalido"},
        {"move past the row", 2, 4, 8, {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}, "conteudo invalido"},
        {"move cut short", 2, 4, 8, {0x00, 0x02, 0x01}, "arquivo truncado"},
        {"literal cut short", 2, 4, 8, {0x00, 0x04, 1, 1}, "arquivo truncado"},
        {"rows missing at the end", 2, 4, 8, {0x04, 0x01, 0x00, 0x00}, "arquivo truncado"},
        {"pair cut in half", 2, 4, 8, {0x04}, "arquivo truncado"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.bmp"), runLength(c.rows, c.cols, c.bits, c.runs, greyRamp(c.bits == 8 ? 8 : 15, 9)).build());
        IMGGRY image = randomGrey(1, 2, 3);
        const IMGGRY before = image;
        le(image, path("bad.bmp"));
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.bmp")));
        EXPECT_TRUE(samePixels(image, before));
    }
    // A few bytes cannot claim a huge image: runs code at most 255 pixels
    // in a pair, and only 65536 pixels may go without any.
    writeBytes(path("bad.bmp"), runLength(1000, 1000, 8, Bytes(3000, 0), greyRamp(2, 9)).build());
    IMGGRY image;
    le(image, path("bad.bmp"));
    EXPECT_TRUE(reportedOnce("Erro le: arquivo truncado: " + path("bad.bmp")));
    Bytes just_enough(3650, 0);  // (10^6 - 65536) / 256 bytes of ends of rows
    just_enough.push_back(0);
    just_enough.push_back(1);
    writeBytes(path("enough.bmp"), runLength(1000, 1000, 8, just_enough, greyRamp(2, 9)).build());
    le(image, path("enough.bmp"));
    EXPECT_EQ(image.rows(), 1000);
    EXPECT_TRUE(RecordErros::messages().empty());

    // Runs are bottom-up only, and each form belongs to its depth.
    BmpBuilder top_down = runLength(2, 2, 8, {0x00, 0x01}, greyRamp(2, 9));
    top_down.height = -2;
    writeBytes(path("bad.bmp"), top_down.build());
    le(image, path("bad.bmp"));
    EXPECT_TRUE(reportedOnce("Erro le: cabecalho invalido: " + path("bad.bmp")));
}

}  // namespace
}  // namespace io_test
