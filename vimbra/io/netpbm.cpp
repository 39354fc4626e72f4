// Netpbm files: P1 (plain bitmap), P2 (plain grey), P3 (plain colour),
// P4, P5, P6 (their raw forms). Comments run from '#' to the end of the line
// and may stand anywhere in the header (and, in the plain forms, between
// values). Samples of other maxvals are scaled to 0…255 as
// round(value * 255 / maxval); raw samples above maxval count as maxval.
// In a bitmap, bit 1 is black: a set (white) pixel is bit 0.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reading position in the buffer.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    bool atEnd() const { return p >= end; }
};

// Skips white space and comments.
void skipBlanks(Cursor& at) {
    while (!at.atEnd()) {
        if (isAsciiSpace(*at.p)) {
            ++at.p;
        } else if (*at.p == '#') {
            while (!at.atEnd() && *at.p != '\n') ++at.p;
        } else {
            return;
        }
    }
}

// A decimal number after blanks. Values past 2^24 stay at 2^24 + 1, beyond
// every accepted size and maxval.
Fail readNumber(Cursor& at, uint32_t& value, Fail garbage) {
    skipBlanks(at);
    if (at.atEnd()) return why::truncated;
    if (!isDigit(*at.p)) return garbage;
    const uint32_t big = (1u << 24) + 1;
    value = 0;
    while (!at.atEnd() && isDigit(*at.p)) {
        value = value * 10 + (*at.p - '0');
        if (value > big) value = big;
        ++at.p;
    }
    return nullptr;
}

struct Header {
    int form = 0;  // 1…6
    uint32_t cols = 0, rows = 0, maxval = 1;
    const uint8_t* raster = nullptr;  // just past the header
};

Kind kindOf(int form) {
    if (form == 1 || form == 4) return Kind::Binary;
    if (form == 2 || form == 5) return Kind::Grey;
    return Kind::Colour;
}

int codeOf(int form) {
    const Kind kind = kindOf(form);
    return kind == Kind::Binary ? kPbm : kind == Kind::Grey ? kPgm : kPpm;
}

Fail parseHeader(const uint8_t* data, size_t size, Header& h) {
    if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return why::unknown;
    h.form = data[1] - '0';
    Cursor at{data + 2, data + size};
    if (!at.atEnd() && !isAsciiSpace(*at.p) && *at.p != '#') return why::header;
    if (Fail f = readNumber(at, h.cols, why::header)) return f;
    if (Fail f = readNumber(at, h.rows, why::header)) return f;
    if (h.form != 1 && h.form != 4) {
        if (Fail f = readNumber(at, h.maxval, why::header)) return f;
        if (h.maxval < 1 || h.maxval > 65535) return why::header;
    }
    if (Fail f = checkDims(h.rows, h.cols, kindOf(h.form))) return f;
    // One white space character (or a comment through its newline) ends the header.
    if (!at.atEnd()) {
        if (*at.p == '#') {
            while (!at.atEnd() && *at.p != '\n') ++at.p;
            if (!at.atEnd()) ++at.p;
        } else if (isAsciiSpace(*at.p)) {
            ++at.p;
        } else {
            return why::header;
        }
    }
    h.raster = at.p;
    return nullptr;
}

// Raw samples: one byte each below maxval 256, else two, most significant first.
Fail decodeRaw(const Header& h, const uint8_t* end, const uint8_t* scale, DecodedImage& out) {
    const size_t channels = h.form == 6 ? 3 : 1;
    const size_t width = h.maxval < 256 ? 1 : 2;
    const uint64_t samples = uint64_t{h.rows} * h.cols * channels;
    if (static_cast<uint64_t>(end - h.raster) / width < samples) return why::truncated;
    const uint8_t* in = h.raster;
    auto next = [&]() -> uint8_t {
        uint32_t v = width == 1 ? in[0] : (uint32_t{in[0]} << 8) | in[1];
        in += width;
        return scale[v > h.maxval ? h.maxval : v];
    };
    if (h.form == 5) {
        out.grey.resize(h.rows, h.cols);
        uint8_t* px = out.grey.data();
        for (uint64_t k = 0; k < samples; ++k) px[k] = next();
    } else {
        out.colour.resize(h.rows, h.cols);
        COR* px = out.colour.data();
        for (uint64_t k = 0; k < samples / 3; ++k) {
            px[k].r = next();
            px[k].g = next();
            px[k].b = next();
        }
    }
    return nullptr;
}

Fail decodeRawBitmap(const Header& h, const uint8_t* end, DecodedImage& out) {
    const uint64_t stride = (uint64_t{h.cols} + 7) / 8;
    if (static_cast<uint64_t>(end - h.raster) / stride < h.rows) return why::truncated;
    out.binary.resize(h.rows, h.cols);
    for (uint32_t i = 0; i < h.rows; ++i) {
        const uint8_t* in = h.raster + i * stride;
        for (uint32_t j = 0; j < h.cols; ++j) {
            const bool black = (in[j >> 3] >> (7 - (j & 7))) & 1;
            if (!black) out.binary.set(i, j, true);
        }
    }
    return nullptr;
}

// Plain forms: every value at least one character long.
Fail decodePlain(const Header& h, const uint8_t* end, const uint8_t* scale, DecodedImage& out) {
    const uint64_t channels = h.form == 3 ? 3 : 1;
    const uint64_t values = uint64_t{h.rows} * h.cols * channels;
    if (static_cast<uint64_t>(end - h.raster) < values) return why::truncated;
    Cursor at{h.raster, end};
    if (h.form == 1) {
        IMGBIN image(h.rows, h.cols);
        for (uint32_t i = 0; i < h.rows; ++i) {
            for (uint32_t j = 0; j < h.cols; ++j) {
                skipBlanks(at);
                if (at.atEnd()) return why::truncated;
                const uint8_t c = *at.p++;
                if (c != '0' && c != '1') return why::content;
                if (c == '0') image.set(i, j, true);
            }
        }
        out.binary = std::move(image);
        return nullptr;
    }
    std::vector<uint8_t> samples(values);
    for (uint64_t k = 0; k < values; ++k) {
        uint32_t v = 0;
        if (Fail f = readNumber(at, v, why::content)) return f;
        if (v > h.maxval) return why::content;
        if (!at.atEnd() && !isAsciiSpace(*at.p) && *at.p != '#') return why::content;
        samples[k] = scale[v];
    }
    if (h.form == 2) {
        out.grey.resize(h.rows, h.cols);
        std::copy(samples.begin(), samples.end(), out.grey.data());
    } else {
        out.colour.resize(h.rows, h.cols);
        COR* px = out.colour.data();
        for (uint64_t k = 0; k < values / 3; ++k) px[k] = COR{samples[3 * k], samples[3 * k + 1], samples[3 * k + 2]};
    }
    return nullptr;
}

}  // namespace

Fail readNetpbm(const uint8_t* data, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(data, size, h)) return f;
    out.kind = kindOf(h.form);
    const uint8_t* end = data + size;
    if (h.form == 4) return decodeRawBitmap(h, end, out);
    std::vector<uint8_t> scale(h.maxval + 1);
    for (uint32_t v = 0; v <= h.maxval; ++v) scale[v] = static_cast<uint8_t>((v * 255 + h.maxval / 2) / h.maxval);
    return h.form >= 5 ? decodeRaw(h, end, scale.data(), out) : decodePlain(h, end, scale.data(), out);
}

namespace {

void putHeader(std::vector<uint8_t>& out, const char* magic, int rows, int cols, bool maxval) {
    char text[64];
    std::snprintf(text, sizeof text, maxval ? "%s\n%d %d\n255\n" : "%s\n%d %d\n", magic, cols, rows);
    putText(out, text);
}

}  // namespace

int probeNetpbm(const uint8_t* data, size_t size) {
    Header h;
    return parseHeader(data, size, h) ? 0 : codeOf(h.form);
}

Fail encodePbm(const IMGBIN& image, std::vector<uint8_t>& out) {
    putHeader(out, "P4", image.rows(), image.cols(), false);
    const int stride = (image.cols() + 7) / 8;
    for (int i = 0; i < image.rows(); ++i) {
        const size_t start = out.size();
        out.resize(start + stride, 0);
        for (int j = 0; j < image.cols(); ++j) {
            if (!image.get(i, j)) out[start + (j >> 3)] |= static_cast<uint8_t>(0x80 >> (j & 7));
        }
    }
    return nullptr;
}

Fail encodePgm(const IMGGRY& image, std::vector<uint8_t>& out) {
    putHeader(out, "P5", image.rows(), image.cols(), true);
    out.insert(out.end(), image.data(), image.data() + image.total());
    return nullptr;
}

Fail encodePpm(const IMGCOR& image, std::vector<uint8_t>& out) {
    putHeader(out, "P6", image.rows(), image.cols(), true);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    out.insert(out.end(), bytes, bytes + size_t{3} * image.total());
    return nullptr;
}

}  // namespace vimbra::io
