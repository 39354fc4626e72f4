// Headers of PNG, JPEG, WebP, BMP, Sun raster and Radiance HDR files.
#include <algorithm>
#include <cstring>
#include <string>

#include "header_claim.h"

namespace ocelo {

bool pngHeader(HeaderBytes& in, CABECALHO& header) {
    // The signature, then the IHDR chunk: length 13, type, width, height,
    // bit depth, colour type.
    uint8_t chunk[8];
    uint32_t cols, rows, depth, colour;
    if (!in.read(8, chunk, 8) || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
    if (!in.u32(16, true, cols) || !in.u32(20, true, rows) || !in.u8(24, depth) || !in.u8(25, colour)) return false;
    static const int kChannels[7] = {1, 0, 3, 3, 2, 0, 4};
    if (colour > 6 || kChannels[colour] == 0) return false;
    // A palette's entries are 8-bit colours whatever the index's depth.
    return setClaim(header, "png", rows, cols, kChannels[colour], colour == 3 ? 8 : static_cast<int>(depth), true);
}

namespace {

// The coefficients of a frame's components, whose sampling factors follow
// the frame header at `at`: each component has ceil(cols * h / hmax) x
// ceil(rows * v / vmax) samples, in blocks of 8 x 8 of 2-byte coefficients.
uint64_t coefficientBytes(HeaderBytes& in, uint64_t at, uint32_t rows, uint32_t cols, uint32_t components) {
    uint32_t h[256], v[256], hmax = 1, vmax = 1;
    for (uint32_t k = 0; k < components; ++k) {
        uint32_t factors;
        if (!in.u8(at + 3 * k + 1, factors)) return 0;
        h[k] = std::max(1u, factors >> 4);
        v[k] = std::max(1u, factors & 15);
        hmax = std::max(hmax, h[k]);
        vmax = std::max(vmax, v[k]);
    }
    uint64_t bytes = 0;
    for (uint32_t k = 0; k < components; ++k) {
        const uint64_t width = (uint64_t{cols} * h[k] + hmax - 1) / hmax;
        const uint64_t height = (uint64_t{rows} * v[k] + vmax - 1) / vmax;
        bytes += ((width + 7) / 8) * ((height + 7) / 8) * 64 * 2;
    }
    return bytes;
}

}  // namespace

bool jpegHeader(HeaderBytes& in, CABECALHO& header, bool opencv) {
    // Segments from offset 2 until a frame header (SOF0 ... SOF15 but DHT,
    // JPG and DAC); bounded in count.
    uint64_t at = 2;
    for (int segments = 0; segments < 4096; ++segments) {
        uint32_t mark;
        if (!in.u8(at, mark)) return false;
        if (mark != 0xFF) return false;
        uint32_t code;
        if (!in.u8(at + 1, code)) return false;
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA) return false;  // no frame before the data
        uint32_t length;
        if (!in.u16(at + 2, true, length) || length < 2) return false;
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            uint32_t precision, rows, cols, components;
            if (!in.u8(at + 4, precision) || !in.u16(at + 5, true, rows) || !in.u16(at + 7, true, cols) ||
                !in.u8(at + 9, components))
                return false;
            if (!setClaim(header, "jpeg", rows, cols, static_cast<int>(components), static_cast<int>(precision),
                          opencv))
                return false;
            // A progressive frame (SOF2, SOF6, SOF10, SOF14) is decoded from
            // all of its coefficients, 16 bits each, which libjpeg keeps.
            if (code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE)
                header.decoder_bytes = coefficientBytes(in, at + 10, rows, cols, components);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

bool webpHeader(HeaderBytes& in, CABECALHO& header) {
    // RIFF, size, WEBP, then the first chunk: its type and size, its data.
    uint8_t chunk[4];
    uint8_t data[10];
    if (!in.read(12, chunk, 4) || !in.read(20, data, 10)) return false;
    auto u24 = [&](int k) { return uint32_t{data[k]} | uint32_t{data[k + 1]} << 8 | uint32_t{data[k + 2]} << 16; };
    // A lossless frame is decoded whole into 32-bit pixels first.
    auto lossless = [&](CABECALHO& claim) {
        claim.decoder_bytes = static_cast<uint64_t>(claim.rows) * static_cast<uint64_t>(claim.cols) * 4;
        return true;
    };
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Flags (alpha 0x10), three reserved bytes, canvas width and height
        // less one; the frame's own chunk follows among the others.
        const int channels = (data[0] & 0x10) ? 4 : 3;
        if (!setClaim(header, "webp", int64_t{u24(7)} + 1, int64_t{u24(4)} + 1, channels, 8, true)) return false;
        uint64_t at = 30;
        for (int chunks = 0; chunks < 64 && in.read(at, chunk, 4); ++chunks) {
            if (std::memcmp(chunk, "VP8L", 4) == 0) return lossless(header);
            if (std::memcmp(chunk, "VP8 ", 4) == 0) break;
            uint32_t size;
            if (!in.u32(at + 4, false, size)) break;
            at += 8 + size + (size & 1);
        }
        return true;
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (data[0] != 0x2F) return false;
        const uint32_t bits = data[1] | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
        const int channels = (bits >> 28) & 1 ? 4 : 3;
        return setClaim(header, "webp", int64_t{(bits >> 14) & 0x3FFF} + 1, int64_t{bits & 0x3FFF} + 1, channels, 8,
                        true) &&
               lossless(header);
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // A key frame: three bytes of frame tag, the start code, 14-bit sides.
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) return false;
        const uint32_t cols = (data[6] | uint32_t{data[7]} << 8) & 0x3FFF;
        const uint32_t rows = (data[8] | uint32_t{data[9]} << 8) & 0x3FFF;
        return setClaim(header, "webp", rows, cols, 3, 8, true);
    }
    return false;
}

bool bmpHeader(HeaderBytes& in, CABECALHO& header) {
    uint32_t info, bits;
    int64_t rows, cols;
    uint64_t palette_at;
    size_t entry;
    uint32_t used = 0;
    if (!in.u32(14, false, info)) return false;
    if (info == 12) {  // OS/2 core header: 16-bit sides, 3-byte palette entries
        uint32_t w, h;
        if (!in.u16(18, false, w) || !in.u16(20, false, h) || !in.u16(24, false, bits)) return false;
        cols = w;
        rows = h;
        entry = 3;
    } else if (info >= 40 && info <= 1024) {
        uint32_t w, h;
        if (!in.u32(18, false, w) || !in.u32(22, false, h) || !in.u16(28, false, bits) || !in.u32(46, false, used))
            return false;
        cols = static_cast<int32_t>(w);
        // A negative height stores the rows top down.
        rows = static_cast<int32_t>(h);
        if (rows < 0) rows = -rows;
        entry = 4;
    } else {
        return false;
    }
    palette_at = 14 + info;
    if (bits > 8) return setClaim(header, "bmp", rows, cols, bits == 32 ? 4 : 3, 8, true);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
    // A palette of greys gives grey pixels, any other colour ones.
    const uint32_t entries = used > 0 && used <= (1u << bits) ? used : 1u << bits;
    uint8_t colour[4];
    bool grey = true;
    for (uint32_t k = 0; k < entries && grey; ++k) {
        if (!in.read(palette_at + k * entry, colour, 3)) break;  // a short palette is the readers' to judge
        grey = colour[0] == colour[1] && colour[1] == colour[2];
    }
    return setClaim(header, "bmp", rows, cols, grey ? 1 : 3, bits == 1 ? 1 : 8, true);
}

bool sunRasterHeader(HeaderBytes& in, CABECALHO& header) {
    uint32_t cols, rows, depth, map_type, map_length;
    if (!in.u32(4, true, cols) || !in.u32(8, true, rows) || !in.u32(12, true, depth) || !in.u32(24, true, map_type) ||
        !in.u32(28, true, map_length))
        return false;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return false;
    const int channels = depth >= 24 || (map_type != 0 && map_length > 0) ? 3 : 1;
    return setClaim(header, "sunraster", rows, cols, channels, depth == 1 ? 1 : 8, true);
}

bool radianceHeader(HeaderBytes& in, CABECALHO& header) {
    // Lines up to an empty one, then "-Y rows +X cols", the one orientation
    // that OpenCV's reader takes.
    HeaderText text(in, 0);
    std::string line;
    bool blank = false;
    for (int lines = 0; lines < 4096; ++lines) {
        line.clear();
        int c;
        while ((c = text.next()) >= 0 && c != '\n') {
            if (line.size() < 256) line += static_cast<char>(c);
        }
        if (c < 0) return false;
        if (blank) break;
        blank = line.empty();
    }
    if (!blank || line.compare(0, 3, "-Y ") != 0) return false;
    HeaderBytes sides(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    HeaderText numbers(sides, 3);
    int64_t rows, cols;
    if (!textNumber(numbers, false, rows)) return false;
    while (numbers.peek() == ' ') numbers.next();
    if (numbers.next() != '+' || numbers.next() != 'X') return false;
    if (!textNumber(numbers, false, cols)) return false;
    return setClaim(header, "hdr", rows, cols, 3, 32, true);
}

}  // namespace ocelo
