// The text form. The first line is "<kind> <rows> <cols>" with kind IMGBIN,
// IMGGRY, IMGCOR or IMGFLT; then one line per row: 0 or 1 for each binary
// pixel, an integer 0…255 for each grey one, "r g b" for each colour one,
// and for a float what "%.9g" prints, which reads back exactly (inf and nan
// too; a finite value beyond the float range is refused). Values are separated by spaces or tabs; CR before the line
// end, blanks at its end and blank lines after the last row are allowed.
// Numbers are written and read without regard to the C locale.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

struct KindName {
    const char* text;
    Kind kind;
    int code;
    int values;  // per pixel
};

constexpr KindName kKinds[] = {
    {"IMGBIN", Kind::Binary, kTxtBinary, 1},
    {"IMGGRY", Kind::Grey, kTxtGrey, 1},
    {"IMGCOR", Kind::Colour, kTxtColour, 3},
    {"IMGFLT", Kind::Float, kTxtFloat, 1},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of the buffer, without their line ends, CRs and trailing blanks.
class Lines {
public:
    Lines(const uint8_t* data, size_t size)
        : at_(reinterpret_cast<const char*>(data)), end_(at_ + size) {}

    bool next(const char*& first, const char*& last) {
        if (at_ >= end_) return false;
        const char* stop = static_cast<const char*>(std::memchr(at_, '\n', end_ - at_));
        if (!stop) stop = end_;
        first = at_;
        last = stop;
        at_ = stop < end_ ? stop + 1 : end_;
        while (last > first && (isBlank(last[-1]) || last[-1] == '\r')) --last;
        return true;
    }

private:
    const char* at_;
    const char* end_;
};

// Splits a line at its blanks.
class Tokens {
public:
    Tokens(const char* first, const char* last) : at_(first), end_(last) {}

    bool next(const char*& first, const char*& last) {
        while (at_ < end_ && isBlank(*at_)) ++at_;
        if (at_ >= end_) return false;
        first = at_;
        while (at_ < end_ && !isBlank(*at_)) ++at_;
        last = at_;
        return true;
    }

private:
    const char* at_;
    const char* end_;
};

// A whole token as a decimal integer in 0…most.
bool readInteger(const char* first, const char* last, long long most, long long& value) {
    const auto [stop, error] = std::from_chars(first, last, value);
    return error == std::errc() && stop == last && first < last && *first != '-' && value <= most;
}

struct Header {
    const KindName* kind = nullptr;
    long long rows = 0, cols = 0;
};

Fail parseHeader(Lines& lines, Header& h) {
    const char *first, *last;
    if (!lines.next(first, last)) return why::truncated;
    Tokens tokens(first, last);
    const char *a, *b;
    if (!tokens.next(a, b)) return why::header;
    for (const KindName& k : kKinds) {
        if (static_cast<size_t>(b - a) == std::strlen(k.text) && std::memcmp(a, k.text, b - a) == 0) h.kind = &k;
    }
    if (!h.kind) return why::unknown;
    const long long big = kMaxSide + 1;
    if (!tokens.next(a, b) || !readInteger(a, b, 1LL << 40, h.rows)) return why::header;
    if (!tokens.next(a, b) || !readInteger(a, b, 1LL << 40, h.cols)) return why::header;
    if (tokens.next(a, b)) return why::header;
    if (h.rows > big) h.rows = big;
    if (h.cols > big) h.cols = big;
    return checkDims(h.rows, h.cols, h.kind->kind);
}

// One line of `count` values, each handed to `read` with its index.
template <class Read>
Fail readRow(Lines& lines, long long count, Read read) {
    const char *first, *last;
    if (!lines.next(first, last)) return why::truncated;
    Tokens tokens(first, last);
    const char *a, *b;
    for (long long k = 0; k < count; ++k) {
        if (!tokens.next(a, b) || !read(k, a, b)) return why::content;
    }
    return tokens.next(a, b) ? why::content : nullptr;
}

}  // namespace

Fail readText(const uint8_t* data, size_t size, DecodedImage& out) {
    Lines lines(data, size);
    Header h;
    if (Fail f = parseHeader(lines, h)) return f;
    const long long per_row = h.cols * h.kind->values;
    if (static_cast<uint64_t>(h.rows * per_row) > size) return why::truncated;  // a value takes a character at least
    const int rows = static_cast<int>(h.rows), cols = static_cast<int>(h.cols);
    out.kind = h.kind->kind;
    IMGBIN binary;
    IMGGRY grey;
    IMGCOR colour;
    IMGFLT real;
    switch (out.kind) {
        case Kind::Binary: binary.resize(rows, cols); break;
        case Kind::Grey: grey.resize(rows, cols); break;
        case Kind::Colour: colour.resize(rows, cols); break;
        case Kind::Float: real.resize(rows, cols); break;
    }
    for (int i = 0; i < rows; ++i) {
        Fail f = nullptr;
        switch (out.kind) {
            case Kind::Binary:
                f = readRow(lines, per_row, [&](long long j, const char* a, const char* b) {
                    long long v;
                    if (!readInteger(a, b, 1, v)) return false;
                    binary.set(i, static_cast<int>(j), v == 1);
                    return true;
                });
                break;
            case Kind::Grey:
                f = readRow(lines, per_row, [&](long long j, const char* a, const char* b) {
                    long long v;
                    if (!readInteger(a, b, 255, v)) return false;
                    grey(i, static_cast<int>(j)) = static_cast<uint8_t>(v);
                    return true;
                });
                break;
            case Kind::Colour:
                f = readRow(lines, per_row, [&](long long k, const char* a, const char* b) {
                    long long v;
                    if (!readInteger(a, b, 255, v)) return false;
                    uint8_t* px = reinterpret_cast<uint8_t*>(colour.row(i));
                    px[k] = static_cast<uint8_t>(v);
                    return true;
                });
                break;
            case Kind::Float:
                f = readRow(lines, per_row, [&](long long j, const char* a, const char* b) {
                    float v;
                    const auto [stop, error] = std::from_chars(a, b, v);
                    if (error != std::errc() || stop != b) return false;
                    real(i, static_cast<int>(j)) = v;
                    return true;
                });
                break;
        }
        if (f) return f;
    }
    const char *first, *last;
    while (lines.next(first, last)) {
        Tokens rest(first, last);
        if (rest.next(first, last)) return why::content;
    }
    out.binary = std::move(binary);
    out.grey = std::move(grey);
    out.colour = std::move(colour);
    out.real = std::move(real);
    return nullptr;
}

namespace {

void putHeader(std::vector<uint8_t>& out, const char* kind, int rows, int cols) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d\n", kind, rows, cols);
    putText(out, text);
}

// Appends the decimal form of v and a space.
void putInteger(std::vector<uint8_t>& out, unsigned v) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.insert(out.end(), text, result.ptr);
    out.push_back(' ');
}

// Replaces the last value's trailing space with the line end.
void endLine(std::vector<uint8_t>& out) { out.back() = '\n'; }

}  // namespace

int probeText(const uint8_t* data, size_t size) {
    Lines lines(data, size);
    Header h;
    return parseHeader(lines, h) ? 0 : h.kind->code;
}

Fail encodeText(const IMGBIN& image, std::vector<uint8_t>& out) {
    putHeader(out, "IMGBIN", image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i) {
        for (int j = 0; j < image.cols(); ++j) putInteger(out, image.get(i, j) ? 1 : 0);
        endLine(out);
    }
    return nullptr;
}

Fail encodeText(const IMGGRY& image, std::vector<uint8_t>& out) {
    putHeader(out, "IMGGRY", image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i) {
        const uint8_t* px = image.row(i);
        for (int j = 0; j < image.cols(); ++j) putInteger(out, px[j]);
        endLine(out);
    }
    return nullptr;
}

Fail encodeText(const IMGCOR& image, std::vector<uint8_t>& out) {
    putHeader(out, "IMGCOR", image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i) {
        const COR* px = image.row(i);
        for (int j = 0; j < image.cols(); ++j) {
            putInteger(out, px[j].r);
            putInteger(out, px[j].g);
            putInteger(out, px[j].b);
        }
        endLine(out);
    }
    return nullptr;
}

Fail encodeText(const IMGFLT& image, std::vector<uint8_t>& out) {
    putHeader(out, "IMGFLT", image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i) {
        const float* px = image.row(i);
        for (int j = 0; j < image.cols(); ++j) {
            char text[32];
            const auto result = std::to_chars(text, text + sizeof text, px[j], std::chars_format::general, 9);
            out.insert(out.end(), text, result.ptr);
            out.push_back(' ');
        }
        endLine(out);
    }
    return nullptr;
}

}  // namespace vimbra::io
