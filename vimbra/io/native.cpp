// The library's binary form: the 9 bytes "VIMBRAIMG", a kind byte (1 grey,
// 2 colour, 3 float), rows and cols as little-endian uint32, then the pixels
// row by row: grey bytes, colour r, g, b bytes, or little-endian IEEE floats.
// Bytes after the pixels are ignored.
#include <cstring>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

constexpr char kMagic[] = "VIMBRAIMG";
// Leaves out the NUL that ends the kMagic array, which is not part of the file.
constexpr size_t kMagicLength = 9;
constexpr size_t kHeader = kMagicLength + 1 + 4 + 4;

// The sides are int64 so that every uint32 from the file stays positive until checkDims sees it.
struct Header {
    int kind = 0;
    int64_t rows = 0, cols = 0;
};

// Maps every value but 1 and 2 to Float, so parseHeader checks the range 1 to 3 before calling it.
Kind kindOf(int kind) { return kind == 1 ? Kind::Grey : kind == 2 ? Kind::Colour : Kind::Float; }

Fail parseHeader(const uint8_t* d, size_t size, Header& h) {
    // The magic is tested before the full header length: another format gives unknown, while a
    // file that starts correctly but ends within its 18 header bytes gives truncated.
    if (size < kMagicLength || std::memcmp(d, kMagic, kMagicLength) != 0) return why::unknown;
    if (size < kHeader) return why::truncated;
    h.kind = d[kMagicLength];
    if (h.kind < 1 || h.kind > 3) return why::header;
    // Rows start at byte 10, just after the kind byte, and cols at byte 14.
    h.rows = u32le(d + kMagicLength + 1);
    h.cols = u32le(d + kMagicLength + 5);
    return checkDims(h.rows, h.cols, kindOf(h.kind));
}

}  // namespace

Fail readNative(const uint8_t* d, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(d, size, h)) return f;
    const Kind kind = kindOf(h.kind);
    // parseHeader has ensured at least kHeader bytes, so the subtraction cannot wrap. A longer
    // file passes, as trailing bytes are allowed.
    if (imageBytes(kind, h.rows, h.cols) > size - kHeader) return why::truncated;
    const int rows = static_cast<int>(h.rows), cols = static_cast<int>(h.cols);
    const uint8_t* in = d + kHeader;
    out.kind = kind;
    if (kind == Kind::Grey) {
        IMGGRY image(rows, cols);
        // A plain copy works because the image holds its pixels in the file's order, row by row
        // without gaps.
        std::memcpy(image.data(), in, static_cast<size_t>(image.total()));
        out.grey = std::move(image);
    } else if (kind == Kind::Colour) {
        IMGCOR image(rows, cols);
        // Relies on COR being exactly the three bytes r, g, b. The void cast keeps compilers from
        // warning about memcpy into a class type.
        std::memcpy(static_cast<void*>(image.data()), in, size_t{3} * image.total());
        out.colour = std::move(image);
    } else {
        IMGFLT image(rows, cols);
        float* px = image.data();
        // Floats are converted one at a time, so the result does not depend on the machine's byte
        // order. size_t{4} keeps the offset out of int arithmetic.
        for (int k = 0, n = image.total(); k < n; ++k) px[k] = f32le(in + size_t{4} * k);
        out.real = std::move(image);
    }
    return nullptr;
}

namespace {

// Appends the 18 header bytes; `bytes` is the pixel size and only sizes the reserve.
void putHeader(std::vector<uint8_t>& out, int kind, int rows, int cols, size_t bytes) {
    out.reserve(out.size() + kHeader + bytes);
    out.insert(out.end(), kMagic, kMagic + kMagicLength);
    out.push_back(static_cast<uint8_t>(kind));
    put32le(out, static_cast<uint32_t>(rows));
    put32le(out, static_cast<uint32_t>(cols));
}

}  // namespace

// Checks the header only, so missing pixels show up first in readNative.
int probeNative(const uint8_t* data, size_t size) {
    Header h;
    if (parseHeader(data, size, h)) return kNoImageFile;
    return h.kind == 1 ? kImgGrey : h.kind == 2 ? kImgColour : kImgFloat;
}

Fail encodeNative(const IMGGRY& image, std::vector<uint8_t>& out) {
    putHeader(out, 1, image.rows(), image.cols(), image.total());
    out.insert(out.end(), image.data(), image.data() + image.total());
    return nullptr;
}

Fail encodeNative(const IMGCOR& image, std::vector<uint8_t>& out) {
    putHeader(out, 2, image.rows(), image.cols(), size_t{3} * image.total());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    // Widening to size_t before multiplying keeps the byte count from overflowing int.
    out.insert(out.end(), bytes, bytes + size_t{3} * image.total());
    return nullptr;
}

Fail encodeNative(const IMGFLT& image, std::vector<uint8_t>& out) {
    putHeader(out, 3, image.rows(), image.cols(), size_t{4} * image.total());
    const float* px = image.data();
    // Writes value by value, mirroring the f32le loop in readNative.
    for (int k = 0, n = image.total(); k < n; ++k) putf32le(out, px[k]);
    return nullptr;
}

}  // namespace vimbra::io
