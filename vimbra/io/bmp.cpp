// Windows bitmaps with a BITMAPINFOHEADER (or one of its longer successors):
// 1-, 4-, 8- and 24-bit, uncompressed, bottom-up or top-down (negative
// height), and 4- and 8-bit run-length encoded (RLE4, RLE8), bottom-up only.
// A 1-bit pixel is set when its palette colour is bright (luma 128 or more);
// a 4- or 8-bit file is grey when its palette is, colour otherwise.
#include <algorithm>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "pixel_kinds.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

constexpr size_t kFileHeader = 14;

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2;

// Pixels that runs may leave to palette entry 0 (by moves, early ends of
// rows or of the image) without any bytes to show for them.
constexpr uint64_t kRunSlackPixels = uint64_t{1} << 16;

struct Header {
    int64_t cols = 0, rows = 0;
    bool top_down = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint64_t offset = 0;   // of the pixel rows
    uint64_t stride = 0;   // bytes per stored row
    uint32_t colours = 0;  // palette entries
    const uint8_t* palette = nullptr;  // 4 bytes an entry: blue, green, red, unused
};

bool greyPalette(const Header& h) {
    for (uint32_t k = 0; k < h.colours; ++k) {
        const uint8_t* e = h.palette + 4 * k;
        if (e[0] != e[1] || e[1] != e[2]) return false;
    }
    return true;
}

COR paletteColour(const Header& h, uint32_t k) {
    const uint8_t* e = h.palette + 4 * k;
    return COR{e[2], e[1], e[0]};
}

Fail parseHeader(const uint8_t* data, size_t size, Header& h) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return why::unknown;
    if (size < kFileHeader + 4) return why::truncated;
    const uint32_t info = u32le(data + kFileHeader);
    if (info == 12) return why::unsupported;  // the old OS/2 header
    if (info != 40 && info != 52 && info != 56 && info != 64 && info != 108 && info != 124) return why::header;
    if (size < kFileHeader + info) return why::truncated;
    const uint8_t* p = data + kFileHeader;
    h.offset = u32le(data + 10);
    h.cols = i32le(p + 4);
    const int64_t height = i32le(p + 8);
    const uint16_t planes = u16le(p + 12);
    h.bits = u16le(p + 14);
    h.compression = u32le(p + 16);
    const uint32_t used = u32le(p + 32);
    if (planes != 1) return why::header;
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) {
        return (h.bits == 16 || h.bits == 32) ? why::unsupported : why::header;
    }
    if (h.compression == kRle8 || h.compression == kRle4) {
        // Each run-length form belongs to one depth, and its rows run bottom-up.
        if (h.bits != (h.compression == kRle8 ? 8 : 4) || height < 0) return why::header;
    } else if (h.compression != kRgb) {
        return h.compression <= 6 ? why::unsupported : why::header;
    }
    h.top_down = height < 0;
    h.rows = height < 0 ? -height : height;
    if (h.bits <= 8) {
        const uint32_t most = 1u << h.bits;
        if (used > most) return why::header;
        h.colours = used ? used : most;
    }
    const uint64_t palette_at = kFileHeader + info;
    const uint64_t palette_end = palette_at + uint64_t{4} * h.colours;
    if (h.offset < palette_end) return why::header;
    if (palette_end > size) return why::truncated;
    h.palette = data + palette_at;
    const Kind kind = h.bits == 1 ? Kind::Binary : (h.bits <= 8 && greyPalette(h)) ? Kind::Grey : Kind::Colour;
    if (Fail f = checkDims(h.rows, h.cols, kind)) return f;
    if (h.offset > size) return why::truncated;
    if (h.compression != kRgb) {
        // A run codes at most 255 pixels in two bytes, so an encoder needs a
        // byte for every 127.5 pixels it writes. Runs far shorter than that
        // (a few bytes that claim a huge image) are refused before anything
        // is allocated, as a body too short for its pixels.
        const uint64_t pixels = static_cast<uint64_t>(h.rows) * static_cast<uint64_t>(h.cols);
        if (pixels > kRunSlackPixels && (size - h.offset) < (pixels - kRunSlackPixels) / 256) return why::truncated;
        return nullptr;
    }
    h.stride = (static_cast<uint64_t>(h.cols) * h.bits + 31) / 32 * 4;
    if ((size - h.offset) / h.stride < static_cast<uint64_t>(h.rows)) return why::truncated;
    return nullptr;
}

// The stored row that holds image row i.
const uint8_t* storedRow(const uint8_t* data, const Header& h, int64_t i) {
    const int64_t k = h.top_down ? i : h.rows - 1 - i;
    return data + h.offset + static_cast<uint64_t>(k) * h.stride;
}

Fail decodeBinary(const uint8_t* data, const Header& h, DecodedImage& out) {
    bool set[2] = {false, false};
    for (uint32_t k = 0; k < h.colours; ++k) set[k] = luma(paletteColour(h, k)) >= 128;
    IMGBIN image(static_cast<int>(h.rows), static_cast<int>(h.cols));
    for (int i = 0; i < image.rows(); ++i) {
        const uint8_t* in = storedRow(data, h, i);
        for (int j = 0; j < image.cols(); ++j) {
            const uint32_t index = (in[j >> 3] >> (7 - (j & 7))) & 1;
            if (index >= h.colours) return why::content;
            if (set[index]) image.set(i, j, true);
        }
    }
    out.kind = Kind::Binary;
    out.binary = std::move(image);
    return nullptr;
}

// The palette index of pixel j in a stored 4- or 8-bit row.
uint32_t storedIndex(const uint8_t* row, int bits, int j) {
    if (bits == 8) return row[j];
    return (j & 1) ? (row[j >> 1] & 0x0F) : (row[j >> 1] >> 4);
}

// A palette image's pixels as grey values or colours.
struct GreyPixels {
    IMGGRY image;
    uint8_t of(const Header& h, uint32_t k) const { return h.palette[4 * k]; }
    uint8_t* row(int i) { return image.row(i); }
};
struct ColourPixels {
    IMGCOR image;
    COR of(const Header& h, uint32_t k) const { return paletteColour(h, k); }
    COR* row(int i) { return image.row(i); }
};

template <class Pixels>
Fail unpackPalette(const uint8_t* data, const Header& h, Pixels& px) {
    for (int i = 0; i < px.image.rows(); ++i) {
        const uint8_t* in = storedRow(data, h, i);
        auto* out = px.row(i);
        for (int j = 0; j < px.image.cols(); ++j) {
            const uint32_t k = storedIndex(in, h.bits, j);
            if (k >= h.colours) return why::content;
            out[j] = px.of(h, k);
        }
    }
    return nullptr;
}

// Runs of RLE8 or RLE4, bottom row first. A pair (n > 0, v) repeats index v n
// times (RLE4: its two nibbles in turn); (0, 0) ends a row, (0, 1) the
// image, (0, 2, dx, dy) moves right and up; (0, n >= 3) is followed by n
// literal indices padded to an even byte count. Pixels that no run reaches
// take palette entry 0, as other readers give them.
//
// A row's runs may go on to its padded width, the width that its bytes
// rounded up to 4 would hold (72 pixels for a 70-pixel RLE8 row, a multiple
// of 8 for RLE4), as ImageMagick's encoder writes them: the pixels past the
// row's end are dropped, as Pillow and ImageMagick drop them. A run past the
// padded width (where those two readers part ways), past the top row, or an
// index outside the palette within the row, is invalid content.
template <class Pixels>
Fail unpackRuns(const uint8_t* data, size_t size, const Header& h, Pixels& px) {
    const int rows = px.image.rows(), cols = px.image.cols();
    const bool four = h.compression == kRle4;
    const int padded_cols = static_cast<int>((static_cast<int64_t>(cols) * h.bits + 31) / 32 * 32 / h.bits);
    for (int i = 0; i < rows; ++i) std::fill(px.row(i), px.row(i) + cols, px.of(h, 0));
    const uint8_t* at = data + h.offset;
    const uint8_t* const end = data + size;
    int x = 0, y = 0;  // y counts stored rows, from the bottom
    // Stores `count` indices, the k-th of which `index(k)` gives.
    auto put = [&](int count, auto index) -> Fail {
        if (y >= rows || count > padded_cols - x) return why::content;
        auto* out = px.row(rows - 1 - y);
        const int stored = std::max(0, std::min(count, cols - x));
        for (int k = 0; k < stored; ++k) {
            const uint32_t v = index(k);
            if (v >= h.colours) return why::content;
            out[x + k] = px.of(h, v);
        }
        x += count;
        return nullptr;
    };
    for (;;) {
        // The end of the data may stand for the end of the image once the
        // top row has had its pixels, as it does for Pillow.
        if (end - at < 2) return (y >= rows || (y == rows - 1 && x >= cols)) ? nullptr : why::truncated;
        const int n = at[0], v = at[1];
        at += 2;
        if (n > 0) {
            const Fail f = four ? put(n, [v](int k) { return uint32_t((k & 1) ? (v & 0x0F) : (v >> 4)); })
                                : put(n, [v](int) { return uint32_t(v); });
            if (f) return f;
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            return nullptr;
        } else if (v == 2) {
            if (end - at < 2) return why::truncated;
            x += at[0];
            y += at[1];
            at += 2;
            if (x > padded_cols || y > rows || (y == rows && x > 0)) return why::content;
        } else {
            const size_t bytes = four ? (static_cast<size_t>(v) + 1) / 2 : static_cast<size_t>(v);
            const size_t padded = bytes + (bytes & 1);
            if (static_cast<size_t>(end - at) < padded) return why::truncated;
            const uint8_t* literal = at;
            const Fail f = put(v, [literal, four](int k) { return four ? storedIndex(literal, 4, k) : uint32_t(literal[k]); });
            if (f) return f;
            at += padded;
        }
    }
}

Fail decodePalette(const uint8_t* data, size_t size, const Header& h, DecodedImage& out) {
    const int rows = static_cast<int>(h.rows), cols = static_cast<int>(h.cols);
    const bool runs = h.compression != kRgb;
    if (greyPalette(h)) {
        GreyPixels px{IMGGRY(rows, cols)};
        if (Fail f = runs ? unpackRuns(data, size, h, px) : unpackPalette(data, h, px)) return f;
        out.kind = Kind::Grey;
        out.grey = std::move(px.image);
        return nullptr;
    }
    ColourPixels px{IMGCOR(rows, cols)};
    if (Fail f = runs ? unpackRuns(data, size, h, px) : unpackPalette(data, h, px)) return f;
    out.kind = Kind::Colour;
    out.colour = std::move(px.image);
    return nullptr;
}

Fail decodeTrueColour(const uint8_t* data, const Header& h, DecodedImage& out) {
    IMGCOR image(static_cast<int>(h.rows), static_cast<int>(h.cols));
    for (int i = 0; i < image.rows(); ++i) {
        const uint8_t* in = storedRow(data, h, i);
        COR* px = image.row(i);
        for (int j = 0; j < image.cols(); ++j) px[j] = COR{in[3 * j + 2], in[3 * j + 1], in[3 * j]};
    }
    out.kind = Kind::Colour;
    out.colour = std::move(image);
    return nullptr;
}

}  // namespace

Fail readBmp(const uint8_t* data, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(data, size, h)) return f;
    if (h.bits == 1) return decodeBinary(data, h, out);
    if (h.bits == 4 || h.bits == 8) return decodePalette(data, size, h, out);
    return decodeTrueColour(data, h, out);
}

namespace {

// Headers and palette; the caller appends `stride` bytes for each row, bottom row first.
uint32_t startFile(std::vector<uint8_t>& out, int rows, int cols, int bits, uint32_t colours) {
    const uint32_t stride = (static_cast<uint32_t>(cols) * bits + 31) / 32 * 4;
    const uint32_t offset = static_cast<uint32_t>(kFileHeader + 40 + 4 * colours);
    const uint32_t pixels = stride * static_cast<uint32_t>(rows);
    out.reserve(out.size() + offset + pixels);
    putText(out, "BM");
    put32le(out, offset + pixels);
    put32le(out, 0);
    put32le(out, offset);
    put32le(out, 40);
    put32le(out, static_cast<uint32_t>(cols));
    put32le(out, static_cast<uint32_t>(rows));
    put16le(out, 1);
    put16le(out, static_cast<uint32_t>(bits));
    put32le(out, 0);  // uncompressed
    put32le(out, pixels);
    put32le(out, 2835);  // 72 dots per inch
    put32le(out, 2835);
    put32le(out, colours);
    put32le(out, 0);
    return stride;
}

}  // namespace

int probeBmp(const uint8_t* data, size_t size) {
    Header h;
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return 0;
    const Fail f = parseHeader(data, size, h);
    if (f && f != why::truncated) return 0;  // a body cut short still has its header
    switch (h.bits) {
        case 1: return kBmpBinary;
        case 4:
        case 8: return kBmpPalette;
        case 24: return kBmpColour;
    }
    return kNoImageFile;
}

Fail encodeBmp(const IMGBIN& image, std::vector<uint8_t>& out) {
    const uint32_t stride = startFile(out, image.rows(), image.cols(), 1, 2);
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    out.insert(out.end(), palette, palette + 8);
    for (int i = image.rows() - 1; i >= 0; --i) {
        const size_t start = out.size();
        out.resize(start + stride, 0);
        for (int j = 0; j < image.cols(); ++j) {
            if (image.get(i, j)) out[start + (j >> 3)] |= static_cast<uint8_t>(0x80 >> (j & 7));
        }
    }
    return nullptr;
}

Fail encodeBmp(const IMGGRY& image, std::vector<uint8_t>& out) {
    const uint32_t stride = startFile(out, image.rows(), image.cols(), 8, 256);
    for (uint32_t v = 0; v < 256; ++v) put32le(out, v | (v << 8) | (v << 16));
    for (int i = image.rows() - 1; i >= 0; --i) {
        const uint8_t* px = image.row(i);
        out.insert(out.end(), px, px + image.cols());
        out.resize(out.size() + (stride - image.cols()), 0);
    }
    return nullptr;
}

Fail encodeBmp(const IMGCOR& image, std::vector<uint8_t>& out) {
    const uint32_t stride = startFile(out, image.rows(), image.cols(), 24, 0);
    for (int i = image.rows() - 1; i >= 0; --i) {
        const COR* px = image.row(i);
        for (int j = 0; j < image.cols(); ++j) {
            out.push_back(px[j].b);
            out.push_back(px[j].g);
            out.push_back(px[j].r);
        }
        out.resize(out.size() + (stride - 3 * image.cols()), 0);
    }
    return nullptr;
}

}  // namespace vimbra::io
