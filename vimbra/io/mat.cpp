// MATLAB level-4 MAT-files holding one real full matrix, little-endian.
// The header is five int32: type = M*1000 + O*100 + P*10 + T (M = 0 for
// little-endian, O = 0, P the precision, T = 0 for a full numeric matrix),
// mrows, ncols, imagf, and namlen (with the name's terminating NUL); then
// the name, then the values column by column.
//
// The matrix name tells the image kind: "imgbin" (0/1; any non-zero value
// is set), "imggry", "imgcor" (0xRRGGBB in each value) and "imgflt". A
// matrix under another name is grey when it is uint8, float otherwise.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

// Five int32 of 4 bytes each; the matrix name starts at this offset.
constexpr size_t kHeader = 20;
// Compared with namlen, so the limit counts the terminating NUL too.
constexpr uint32_t kMaxName = 4096;

// Bytes of each precision P (0 double, 1 single, 2 int32, 3 int16, 4 uint16, 5 uint8).
constexpr int kWidth[6] = {8, 4, 4, 2, 2, 1};

// What parseHeader learns for readMat and probeMat. data_at is a byte offset from the start of the
// buffer, 20 + namlen, so it need not be aligned: with "imgbin" and its NUL it is 27.
struct Header {
    int precision = 0;
    int64_t rows = 0, cols = 0;
    std::string name;
    size_t data_at = 0;
    Kind kind = Kind::Float;
};

// A known name wins over the precision, so an "imggry" matrix stored as doubles is still grey. The
// precision decides only for other names.
Kind kindOf(const std::string& name, int precision) {
    if (name == "imgbin") return Kind::Binary;
    if (name == "imgcor") return Kind::Colour;
    if (name == "imggry") return Kind::Grey;
    if (name == "imgflt") return Kind::Float;
    return precision == 5 ? Kind::Grey : Kind::Float;
}

// The 0 after the switch is also what probeMat returns for a refused header.
int codeOf(Kind kind) {
    switch (kind) {
        case Kind::Grey: return kMatGrey;
        case Kind::Binary: return kMatBinary;
        case Kind::Colour: return kMatColour;
        case Kind::Float: return kMatFloat;
    }
    return 0;
}

// Fills h step by step, so its fields are complete only when the result is null.
Fail parseHeader(const uint8_t* d, size_t size, Header& h) {
    if (size < kHeader) return why::truncated;
    const int32_t type = i32le(d), rows = i32le(d + 4), cols = i32le(d + 8), imagf = i32le(d + 12);
    const uint32_t name_length = u32le(d + 16);
    if (type < 0 || type > 4999) return why::header;
    // Takes the decimal digits apart: 50 gives m 0, o 0, p 5, t 0, a little-endian uint8 matrix,
    // while 1020 gives m 1, p 2, t 0.
    const int m = type / 1000, o = type / 100 % 10, p = type / 10 % 10, t = type % 10;
    // Digits outside the format are a bad header. This comes before the next test, which can then
    // call the remaining non-zero m or t valid but unsupported, as with type 51, where t is 1.
    if (o != 0 || p > 5 || t > 2 || m > 4) return why::header;
    if (m != 0 || t != 0) return why::unsupported;  // other byte orders, text, sparse
    if (imagf == 1) return why::unsupported;
    if (imagf != 0) return why::header;
    if (name_length < 1 || name_length > kMaxName) return why::header;
    // The first size test keeps this subtraction from wrapping below zero.
    if (size - kHeader < name_length) return why::truncated;
    const char* name = reinterpret_cast<const char*>(d + kHeader);
    // Stops at the first NUL or after namlen bytes, so a name without its NUL is not read past its
    // end.
    h.name.assign(name, strnlen(name, name_length));
    h.precision = p;
    h.rows = rows;
    h.cols = cols;
    // Uses the full namlen, even when a NUL ended the name earlier.
    h.data_at = kHeader + name_length;
    h.kind = kindOf(h.name, p);
    return checkDims(h.rows, h.cols, h.kind);
}

// Double holds every value of the integer precisions and of single exactly, so one return type
// serves all six. The int16 cast restores the sign: 0xFFFF becomes -1.
double valueAt(const uint8_t* p, int precision) {
    switch (precision) {
        case 0: return f64le(p);
        case 1: return f32le(p);
        case 2: return i32le(p);
        case 3: return static_cast<int16_t>(u16le(p));
        case 4: return u16le(p);
        default: return p[0];
    }
}

// Both ends are cut off before the cast, which is undefined for values that don't fit. In the
// default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
uint8_t greyOf(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::nearbyint(v));
}

}  // namespace

Fail readMat(const uint8_t* d, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(d, size, h)) return f;
    const size_t width = kWidth[h.precision];
    const uint64_t count = static_cast<uint64_t>(h.rows) * h.cols;
    // Dividing the bytes present, instead of multiplying the count, cannot overflow. A partial
    // value at the end is dropped: 10 bytes at width 4 hold 2 values.
    if ((size - h.data_at) / width < count) return why::truncated;
    const int rows = static_cast<int>(h.rows), cols = static_cast<int>(h.cols);
    // Element (i, j) is value j * rows + i.
    auto at = [&](int i, int j) {
        // With 3 rows, element (1, 2) is value 2 * 3 + 1 = 7, which for doubles starts 56 bytes
        // after data_at. The cast makes the product size_t rather than int.
        return valueAt(d + h.data_at + (static_cast<size_t>(j) * rows + i) * width, h.precision);
    };
    out.kind = h.kind;
    switch (h.kind) {
        case Kind::Grey: {
            IMGGRY image(rows, cols);
            // Columns form the outer loop, so the file is read front to back.
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i) image(i, j) = greyOf(at(i, j));
            out.grey = std::move(image);
            break;
        }
        case Kind::Binary: {
            IMGBIN image(rows, cols);
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i) {
                    const double v = at(i, j);
                    // NaN compares unequal to 0, so it needs its own test to stay unset.
                    if (v != 0 && !std::isnan(v)) image.set(i, j, true);
                }
            out.binary = std::move(image);
            break;
        }
        case Kind::Colour: {
            IMGCOR image(rows, cols);
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i) {
                    const double v = at(i, j);
                    // The range test is negated so that NaN fails it as well. Fractions such as
                    // 1.5 are refused, and what passes fits the uint32 cast exactly.
                    if (!(v >= 0 && v <= 0xFFFFFF) || v != std::floor(v)) return why::content;
                    const uint32_t packed = static_cast<uint32_t>(v);
                    image(i, j) = COR{static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                                      static_cast<uint8_t>(packed)};
                }
            out.colour = std::move(image);
            break;
        }
        case Kind::Float: {
            IMGFLT image(rows, cols);
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i) image(i, j) = static_cast<float>(at(i, j));
            // Rounds doubles and large int32 values to the nearest float: 16777217 becomes
            // 16777216.
            out.real = std::move(image);
            break;
        }
    }
    return nullptr;
}

namespace {

// Appends to out. The 8 bytes in the reserve cover the name and its NUL, 7 bytes for each name
// used below; width serves only this estimate.
void putHeader(std::vector<uint8_t>& out, int precision, int rows, int cols, const char* name, size_t width) {
    out.reserve(out.size() + kHeader + 8 + width * rows * cols);
    put32le(out, static_cast<uint32_t>(precision * 10));
    put32le(out, static_cast<uint32_t>(rows));
    put32le(out, static_cast<uint32_t>(cols));
    put32le(out, 0);
    put32le(out, static_cast<uint32_t>(std::strlen(name) + 1));
    out.insert(out.end(), name, name + std::strlen(name) + 1);
}

}  // namespace

// Looks at the header alone, so a file whose values are cut short still gets its code here, while
// readMat reports it truncated.
int probeMat(const uint8_t* data, size_t size) {
    Header h;
    return parseHeader(data, size, h) ? 0 : codeOf(h.kind);
}

// Stored as uint8; the name is what makes kindOf return Binary instead of Grey on reading.
Fail encodeMat(const IMGBIN& image, std::vector<uint8_t>& out) {
    putHeader(out, 5, image.rows(), image.cols(), "imgbin", 1);
    for (int j = 0; j < image.cols(); ++j)
        for (int i = 0; i < image.rows(); ++i) out.push_back(image.get(i, j) ? 1 : 0);
    return nullptr;
}

Fail encodeMat(const IMGGRY& image, std::vector<uint8_t>& out) {
    putHeader(out, 5, image.rows(), image.cols(), "imggry", 1);
    for (int j = 0; j < image.cols(); ++j)
        for (int i = 0; i < image.rows(); ++i) out.push_back(image(i, j));
    return nullptr;
}

Fail encodeMat(const IMGCOR& image, std::vector<uint8_t>& out) {
    // Precision 2 is int32, and the largest packed value, 0xFFFFFF, stays positive in it.
    putHeader(out, 2, image.rows(), image.cols(), "imgcor", 4);
    for (int j = 0; j < image.cols(); ++j)
        for (int i = 0; i < image.rows(); ++i) {
            const COR c = image(i, j);
            // Red 1, green 2, blue 3 gives 0x010203, or 66051, which readMat splits again by the
            // same shifts.
            put32le(out, (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
        }
    return nullptr;
}

Fail encodeMat(const IMGFLT& image, std::vector<uint8_t>& out) {
    // Precision 1 is single, so the floats are stored without rounding.
    putHeader(out, 1, image.rows(), image.cols(), "imgflt", 4);
    for (int j = 0; j < image.cols(); ++j)
        for (int i = 0; i < image.rows(); ++i) putf32le(out, image(i, j));
    return nullptr;
}

}  // namespace vimbra::io
