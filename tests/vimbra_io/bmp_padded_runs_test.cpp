// Run-length bitmaps whose rows' runs reach the padded row width, as
// ImageMagick writes them (72 pixels for a 70-pixel row): read as Pillow
// and ImageMagick read them, the pixels past the row's end dropped.
// ImageMagick (Debian's imagemagick, called as convert) writes RLE8 files
// from pictures of row widths that are and are not multiples of 4; it has no
// RLE4 encoder, so 4-bit files of the same shape, with widths that are and
// are not multiples of 8, are put together here. Every file is compared
// pixel by pixel with what Pillow reads, and with what ImageMagick reads.
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "io_support.h"

namespace io_test {
namespace {

class BmpPaddedRuns : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        if (std::string(OCELO_CONVERT).empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }

    // The file's pixels as le reads them in colour, as raw RGB bytes.
    Bytes ours(const std::string& name) {
        IMGCOR colour;
        le(colour, path(name));
        const uint8_t* c = reinterpret_cast<const uint8_t*>(colour.data());
        return Bytes(c, c + 3 * colour.total());
    }
};

// Python that writes NAME.pil (Pillow's pixels) and NAME.im (ImageMagick's)
// for the bitmap NAME.bmp, and exits 1 when NAME.bmp is not run-length
// encoded, or when its rows have padding and no row's runs pass its end (so
// that each file shows the case).
const char* const kReferences = R"(
import struct, subprocess, sys
from PIL import Image
def references(d, name, convert):
    path = d + '/' + name
    data = open(path + '.bmp', 'rb').read()
    width, height = struct.unpack('<ii', data[18:26])
    bits, compression = struct.unpack('<HI', data[28:34])
    offset = struct.unpack('<I', data[10:14])[0]
    if compression not in (1, 2):
        sys.exit(name + ': not run-length encoded')
    # The longest row, in pixels, that the runs describe.
    at, x, longest = offset, 0, 0
    while at + 1 < len(data):
        n, v = data[at], data[at + 1]
        at += 2
        if n:
            x += n
        elif v == 0:
            longest, x = max(longest, x), 0
        elif v == 1:
            break
        elif v == 2:
            x += data[at]
            at += 2
        else:
            x += v
            count = (v + 1) // 2 if compression == 2 else v
            at += count + (count & 1)
    longest = max(longest, x)
    # Rows of a width that fills whole 4-byte words have no padding.
    if width % (32 // bits) != 0 and longest <= width:
        sys.exit(name + ': no run passes the row end')
    open(path + '.pil', 'wb').write(Image.open(path + '.bmp').convert('RGB').tobytes())
    subprocess.run([convert, path + '.bmp', '-depth', '8', 'rgb:' + path + '.im'], check=True)
)";

// ImageMagick 6.9 reads 1-pixel-wide run-length files wrongly, its own
// included (rows come out as palette entry 0, or their neighbours'); for
// them Pillow (and the picture the file was made from) is the reference.
bool oneColumn(const std::string& name) { return name.size() > 1 && name.compare(name.size() - 2, 2, "_1") == 0; }

TEST_F(BmpPaddedRuns, ImageMagicksRle8FilesReadAsPillowAndImageMagickReadThem) {
    // Pictures of flat stretches and changes, of fewer than 256 colours,
    // grey and colour, so that ImageMagick writes a palette and RLE8.
    const int widths[] = {1, 3, 4, 5, 33, 64, 70, 71, 72};
    std::vector<std::string> names;
    for (int cols : widths) {
        IMGCOR colour(9, cols);
        IMGGRY grey(9, cols);
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < cols; ++j) {
                const int band = (j / 6 + i) % 12;
                const bool speck = (i * 31 + j * 7) % 13 == 0;
                colour(i, j) = COR{static_cast<uint8_t>(20 * band), static_cast<uint8_t>(speck ? 250 : 100),
                                   static_cast<uint8_t>(255 - 15 * band)};
                grey(i, j) = static_cast<uint8_t>(speck ? 255 : 17 * band);
            }
        const std::string c = "colour_" + std::to_string(cols), g = "grey_" + std::to_string(cols);
        imp(colour, path(c + ".ppm"));
        imp(grey, path(g + ".pgm"));
        names.push_back(c);
        names.push_back(g);
    }
    std::string script = std::string(kReferences) + "d = '" + dir_ + "'\nconvert = '" + OCELO_CONVERT + "'\n";
    for (const std::string& name : names) {
        const std::string source = name + (name[0] == 'c' ? ".ppm" : ".pgm");
        script += "subprocess.run([convert, d + '/" + source +
                  "', '-type', 'Palette', '-compress', 'RLE', 'BMP3:' + d + '/" + name +
                  ".bmp'], check=True)\nreferences(d, '" + name + "', convert)\n";
    }
    ASSERT_TRUE(python(script));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes pixels = ours(name + ".bmp");
        EXPECT_EQ(pixels, readBytes(path(name + ".pil")));
        if (!oneColumn(name)) {
            EXPECT_EQ(pixels, readBytes(path(name + ".im")));
        }
        // Which are the pictures they were made from.
        IMGCOR source;
        le(source, path(name + (name[0] == 'c' ? ".ppm" : ".pgm")));
        const uint8_t* s = reinterpret_cast<const uint8_t*>(source.data());
        EXPECT_EQ(pixels, Bytes(s, s + 3 * source.total()));
    }
}

// RLE4 rows whose runs, like ImageMagick's RLE8 ones, end at the padded
// width: a multiple of 8 pixels. Literals stay within the row.
TEST_F(BmpPaddedRuns, Rle4RowsToTheirPaddedWidth) {
    std::vector<uint32_t> palette;
    for (int k = 0; k < 16; ++k) palette.push_back(static_cast<uint32_t>((k * 16) << 16 | (255 - k * 9) << 8 | k * 5));
    std::string script = std::string(kReferences) + "d = '" + dir_ + "'\nconvert = '" + OCELO_CONVERT + "'\n";
    std::vector<std::string> names;
    for (int cols : {1, 5, 8, 13, 16, 70}) {
        const int padded = (cols + 7) / 8 * 8;
        Bytes runs;
        for (int y = 0; y < 4; ++y) {
            int x = 0;
            // A literal of 4 (Pillow 9 reads odd RLE4 literals one pixel short).
            if (cols >= 6) {
                runs.insert(runs.end(), {0x00, 0x04, static_cast<uint8_t>((y + 1) << 4 | (y + 2)),
                                         static_cast<uint8_t>((y + 3) << 4 | (y + 4))});
                x = 4;
            }
            while (x < padded) {
                const int n = std::min(padded - x, 5 + y);
                runs.push_back(static_cast<uint8_t>(n));
                runs.push_back(static_cast<uint8_t>((x + y) % 16 << 4 | (15 - y)));
                x += n;
            }
            runs.insert(runs.end(), {0x00, static_cast<uint8_t>(y == 3 ? 0x01 : 0x00)});
        }
        BmpBuilder f;
        f.width = cols;
        f.height = 4;
        f.bits = 4;
        f.compression = 2;
        f.palette = palette;
        f.pixels = runs;
        const std::string name = "rle4_" + std::to_string(cols);
        writeBytes(path(name + ".bmp"), f.build());
        names.push_back(name);
        script += "references(d, '" + name + "', convert)\n";
    }
    ASSERT_TRUE(python(script));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes pixels = ours(name + ".bmp");
        EXPECT_EQ(pixels, readBytes(path(name + ".pil")));
        if (!oneColumn(name)) {
            EXPECT_EQ(pixels, readBytes(path(name + ".im")));
        }
    }
}

// A literal that reaches into the padding: ImageMagick drops its pixels past
// the row's end, as the reader does; Pillow carries them into the next row,
// and so is not the reference here.
TEST_F(BmpPaddedRuns, ALiteralIntoThePaddingIsClippedAsImageMagickClipsIt) {
    std::vector<uint32_t> palette;
    for (int k = 0; k < 8; ++k) palette.push_back(static_cast<uint32_t>(k * 0x202020));
    // 2 rows of 5 (padded to 8): a literal of 7, then a run of 1; a run of 8.
    BmpBuilder f;
    f.width = 5;
    f.height = 2;
    f.bits = 8;
    f.compression = 1;
    f.palette = palette;
    f.pixels = {0x00, 0x07, 1, 2, 3, 4, 5, 6, 7, 0x00, 0x01, 0x03, 0x00, 0x00, 0x08, 0x02, 0x00, 0x01};
    writeBytes(path("literal.bmp"), f.build());
    ASSERT_TRUE(python(std::string("import subprocess\nsubprocess.run(['") + OCELO_CONVERT + "', '" + path("literal.bmp") +
                       "', '-depth', '8', 'rgb:" + path("literal.im") + "'], check=True)\n"));
    EXPECT_EQ(ours("literal.bmp"), readBytes(path("literal.im")));
    IMGGRY grey;
    le(grey, path("literal.bmp"));
    // Top row: the run of 8 clipped to 5 twos; bottom row: 1 ... 5 of the literal.
    IMGGRY expected(2, 5);
    for (int j = 0; j < 5; ++j) {
        expected(0, j) = 0x40;
        expected(1, j) = static_cast<uint8_t>((j + 1) * 0x20);
    }
    EXPECT_TRUE(samePixels(grey, expected));
}

// Past the padded width the two readers part ways (Pillow clips, ImageMagick
// carries on into the next row): such runs stay refused.
TEST_F(BmpPaddedRuns, RunsPastThePaddedWidthAreRefused) {
    const struct {
        const char* what;
        int cols, bits;
        Bytes runs;
    } cases[] = {
        {"RLE8 run of 9 in a row of 5", 5, 8, {0x09, 0x01, 0x00, 0x00, 0x05, 0x01, 0x00, 0x01}},
        {"RLE8 literal of 9 in a row of 5", 5, 8,
         {0x00, 0x09, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0x00, 0x00, 0x05, 0x01, 0x00, 0x01}},
        {"RLE8 runs of 4 and 5 in a row of 5", 5, 8, {0x04, 0x01, 0x05, 0x01, 0x00, 0x00, 0x05, 0x01, 0x00, 0x01}},
        {"RLE4 run of 9 in a row of 5", 5, 4, {0x09, 0x11, 0x00, 0x00, 0x05, 0x11, 0x00, 0x01}},
        {"RLE4 run of 17 in a row of 13", 13, 4, {0x11, 0x11, 0x00, 0x00, 0x05, 0x11, 0x00, 0x01}},
    };
    recordReports();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BmpBuilder f;
        f.width = c.cols;
        f.height = 2;
        f.bits = static_cast<uint16_t>(c.bits);
        f.compression = c.bits == 8 ? 1 : 2;
        f.palette = {0x000000, 0xFFFFFF};
        f.pixels = c.runs;
        writeBytes(path("bad.bmp"), f.build());
        IMGGRY image;
        le(image, path("bad.bmp"));
        EXPECT_TRUE(reportedOnce("Erro le: conteudo invalido: " + path("bad.bmp")));
    }
}

}  // namespace
}  // namespace io_test
