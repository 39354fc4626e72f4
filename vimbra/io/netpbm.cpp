// Netpbm files: P1 (plain bitmap), P2 (plain grey), P3 (plain colour),
// P4, P5, P6 (their raw forms). Comments run from '#' to the end of the line
// and may stand anywhere in the header (and, in the plain forms, between
// values). Samples of other maxvals are scaled to 0…255 as
// round(value * 255 / maxval), except in the read of samples, which keeps
// those of maxvals above 255 as they are; raw samples above maxval count as
// maxval.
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

uint64_t samplesOf(const Header& h) { return uint64_t{h.rows} * h.cols * (kindOf(h.form) == Kind::Colour ? 3 : 1); }

// Null when the file is long enough for its samples: two bytes each in a raw
// file of maxval above 255, one below, and at least one character each in
// a plain one. Checked before the image is made, so that a short file
// claiming a large image allocates nothing.
Fail samplesPresent(const Header& h, const uint8_t* end) {
    const uint64_t width = h.form >= 4 && h.maxval >= 256 ? 2 : 1;
    return static_cast<uint64_t>(end - h.raster) / width < samplesOf(h) ? why::truncated : nullptr;
}

// Calls put(k, v) for every sample k of a raw grey or colour file, in the
// file's order, v its value (one byte below maxval 256, else two, most
// significant first; a value above maxval counts as maxval).
template <class Put>
void forRawSamples(const Header& h, Put&& put) {
    const bool wide = h.maxval >= 256;
    const uint8_t* in = h.raster;
    for (uint64_t k = 0, n = samplesOf(h); k < n; ++k) {
        const uint32_t v = wide ? (uint32_t{in[0]} << 8) | in[1] : in[0];
        in += wide ? 2 : 1;
        put(k, v > h.maxval ? h.maxval : v);
    }
}

// The same for a plain grey or colour file, whose values must not pass
// maxval; the reason when one is malformed or missing.
template <class Put>
Fail forPlainSamples(const Header& h, const uint8_t* end, Put&& put) {
    Cursor at{h.raster, end};
    for (uint64_t k = 0, n = samplesOf(h); k < n; ++k) {
        uint32_t v = 0;
        if (Fail f = readNumber(at, v, why::content)) return f;
        if (v > h.maxval) return why::content;
        if (!at.atEnd() && !isAsciiSpace(*at.p) && *at.p != '#') return why::content;
        put(k, v);
    }
    return nullptr;
}

template <class Put>
Fail forSamples(const Header& h, const uint8_t* end, Put&& put) {
    if (h.form <= 3) return forPlainSamples(h, end, put);
    forRawSamples(h, put);
    return nullptr;
}

// Grey and colour samples scaled to 0…255 through `scale`. COR holds its
// red, green and blue bytes in the file's order, so sample k is byte k.
Fail decodeScaled(const Header& h, const uint8_t* end, const uint8_t* scale, DecodedImage& out) {
    if (Fail f = samplesPresent(h, end)) return f;
    uint8_t* px;
    if (kindOf(h.form) == Kind::Grey) {
        out.grey.resize(h.rows, h.cols);
        px = out.grey.data();
    } else {
        out.colour.resize(h.rows, h.cols);
        px = reinterpret_cast<uint8_t*>(out.colour.data());
    }
    return forSamples(h, end, [px, scale](uint64_t k, uint32_t v) { px[k] = scale[v]; });
}

// Grey and colour samples as they are, into a float image: grey values
// themselves, colour the luma 0.299 R + 0.587 G + 0.114 B in double,
// rounded once to float.
Fail decodeSamples(const Header& h, const uint8_t* end, DecodedImage& out) {
    // Four bytes a pixel: the cap of the grey image the header was checked for
    // does not cover it.
    if (Fail f = checkDims(h.rows, h.cols, Kind::Float)) return f;
    if (Fail f = samplesPresent(h, end)) return f;
    out.kind = Kind::Float;
    out.real.resize(h.rows, h.cols);
    float* px = out.real.data();
    const bool grey = kindOf(h.form) == Kind::Grey;
    double luma = 0;
    auto put = [px, grey, &luma](uint64_t k, uint32_t v) {
        if (grey) {
            px[k] = static_cast<float>(v);
            return;
        }
        static constexpr double kWeight[3] = {0.299, 0.587, 0.114};
        const uint64_t channel = k % 3;
        luma = (channel == 0 ? 0.0 : luma) + kWeight[channel] * v;
        if (channel == 2) px[k / 3] = static_cast<float>(luma);
    };
    return forSamples(h, end, put);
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

// The plain bitmap: one character per pixel, blanks between them optional.
Fail decodePlainBitmap(const Header& h, const uint8_t* end, DecodedImage& out) {
    if (static_cast<uint64_t>(end - h.raster) < uint64_t{h.rows} * h.cols) return why::truncated;
    Cursor at{h.raster, end};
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

}  // namespace

Fail readNetpbm(const uint8_t* data, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(data, size, h)) return f;
    out.kind = kindOf(h.form);
    const uint8_t* end = data + size;
    if (h.form == 4) return decodeRawBitmap(h, end, out);
    if (h.form == 1) return decodePlainBitmap(h, end, out);
    std::vector<uint8_t> scale(h.maxval + 1);
    for (uint32_t v = 0; v <= h.maxval; ++v) scale[v] = static_cast<uint8_t>((v * 255 + h.maxval / 2) / h.maxval);
    return decodeScaled(h, end, scale.data(), out);
}

Fail readNetpbmSamples(const uint8_t* data, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(data, size, h)) return f;
    if (h.maxval <= 255 || h.form == 1 || h.form == 4) return readNetpbm(data, size, out);
    return decodeSamples(h, data + size, out);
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
