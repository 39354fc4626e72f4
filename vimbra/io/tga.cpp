// Truevision TGA: uncompressed true-colour (type 2, 24- or 32-bit, alpha
// dropped) and grey (type 3, 8-bit), and their run-length forms (10 and 11).
// The descriptor's bit 5 puts the first stored row at the top (else at the
// bottom), bit 4 the first stored column at the right. Files are written as
// type 3 or 2 with a top-left origin and the TGA 2.0 footer.
//
// TGA has no magic. A file is taken for TGA when its header is plausible:
// colour-map type 0, image type 2, 3, 10 or 11 with a depth that the type
// allows, non-zero sides, descriptor bits 6 and 7 clear, at most 8 alpha bits,
// and a file long enough for the header, the ID field and either all the
// pixels (uncompressed) or as many run-length packets as the pixels need.
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

constexpr size_t kHeader = 18;

struct Header {
    int type = 0;
    int bytes = 0;  // per stored pixel: 1, 3 or 4
    int64_t cols = 0, rows = 0;
    bool top_down = false, right_to_left = false;
    uint64_t data_at = 0;
    bool rle() const { return type >= 10; }
    bool grey() const { return type == 3 || type == 11; }
};

// Header fields only; the file's length is checked by `fits`.
Fail parseHeader(const uint8_t* d, size_t size, Header& h) {
    if (size < kHeader) return why::truncated;
    const int map_type = d[1];
    h.type = d[2];
    const int depth = d[16], descriptor = d[17];
    if (map_type == 1 || h.type == 1 || h.type == 9 || h.type == 32 || h.type == 33) return why::unsupported;
    if (map_type != 0) return why::header;
    if (h.type != 2 && h.type != 3 && h.type != 10 && h.type != 11) return why::header;
    if (h.type == 2 || h.type == 10) {
        if (depth == 15 || depth == 16) return why::unsupported;
        if (depth != 24 && depth != 32) return why::header;
    } else if (depth != 8) {
        return depth == 16 ? why::unsupported : why::header;
    }
    if (descriptor & 0xC0) return why::unsupported;  // interleaved rows
    if ((descriptor & 0x0F) > 8) return why::header;
    h.bytes = depth / 8;
    h.cols = u16le(d + 12);
    h.rows = u16le(d + 14);
    h.top_down = descriptor & 0x20;
    h.right_to_left = descriptor & 0x10;
    h.data_at = kHeader + d[0];
    return checkDims(h.rows, h.cols, h.grey() ? Kind::Grey : Kind::Colour);
}

// Whether `file_size` bytes can hold the image: all pixels when uncompressed;
// when run-length coded, enough packets (each at most 128 pixels, and at least
// one header byte and one pixel long).
Fail fits(const Header& h, uint64_t file_size) {
    if (file_size < h.data_at) return why::truncated;
    const uint64_t room = file_size - h.data_at;
    const uint64_t pixels = static_cast<uint64_t>(h.rows) * h.cols;
    if (!h.rle()) return room / h.bytes < pixels ? why::truncated : nullptr;
    const uint64_t packets = (pixels + 127) / 128;
    return room / (1 + h.bytes) < packets ? why::truncated : nullptr;
}

// Puts the stored pixels, in file order, at their place in the image.
template <class Pixel>
struct Placer {
    Pixel* image;
    int64_t rows, cols;
    bool top_down, right_to_left;
    int64_t i = 0, j = 0;  // stored row and column of the next pixel
    void put(const Pixel& value) {
        const int64_t r = top_down ? i : rows - 1 - i;
        const int64_t c = right_to_left ? cols - 1 - j : j;
        image[r * cols + c] = value;
        if (++j == cols) {
            j = 0;
            ++i;
        }
    }
};

inline uint8_t pixelOf(const uint8_t* p, uint8_t*) { return p[0]; }
inline COR pixelOf(const uint8_t* p, COR*) { return COR{p[2], p[1], p[0]}; }

template <class Pixel>
Fail readPixels(const uint8_t* d, size_t size, const Header& h, Pixel* image) {
    Placer<Pixel> place{image, h.rows, h.cols, h.top_down, h.right_to_left};
    const uint64_t total = static_cast<uint64_t>(h.rows) * h.cols;
    const size_t step = h.bytes;
    size_t at = h.data_at;
    if (!h.rle()) {
        for (uint64_t k = 0; k < total; ++k, at += step) place.put(pixelOf(d + at, image));
        return nullptr;
    }
    uint64_t done = 0;
    while (done < total) {
        if (at >= size) return why::truncated;
        const uint8_t packet = d[at++];
        const uint64_t count = (packet & 0x7F) + 1;
        if (count > total - done) return why::content;  // runs past the image
        if (packet & 0x80) {
            if (size - at < step) return why::truncated;
            const Pixel value = pixelOf(d + at, image);
            at += step;
            for (uint64_t k = 0; k < count; ++k) place.put(value);
        } else {
            if ((size - at) / step < count) return why::truncated;
            for (uint64_t k = 0; k < count; ++k, at += step) place.put(pixelOf(d + at, image));
        }
        done += count;
    }
    return nullptr;
}

}  // namespace

Fail readTga(const uint8_t* d, size_t size, DecodedImage& out) {
    Header h;
    if (Fail f = parseHeader(d, size, h)) return f;
    if (Fail f = fits(h, size)) return f;
    const int rows = static_cast<int>(h.rows), cols = static_cast<int>(h.cols);
    if (h.grey()) {
        IMGGRY image(rows, cols);
        if (Fail f = readPixels(d, size, h, image.data())) return f;
        out.kind = Kind::Grey;
        out.grey = std::move(image);
    } else {
        IMGCOR image(rows, cols);
        if (Fail f = readPixels(d, size, h, image.data())) return f;
        out.kind = Kind::Colour;
        out.colour = std::move(image);
    }
    return nullptr;
}

namespace {

Fail startFile(std::vector<uint8_t>& out, int rows, int cols, bool grey) {
    if (rows > 0xFFFF || cols > 0xFFFF) return why::dimensions;
    const uint8_t header[kHeader] = {0, 0, static_cast<uint8_t>(grey ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<uint8_t>(cols), static_cast<uint8_t>(cols >> 8),
                                     static_cast<uint8_t>(rows), static_cast<uint8_t>(rows >> 8),
                                     static_cast<uint8_t>(grey ? 8 : 24), 0x20};
    out.insert(out.end(), header, header + kHeader);
    return nullptr;
}

void endFile(std::vector<uint8_t>& out) {
    put32le(out, 0);  // no extension area
    put32le(out, 0);  // no developer directory
    const char signature[] = "TRUEVISION-XFILE.";
    out.insert(out.end(), signature, signature + sizeof signature);  // with its NUL
}

}  // namespace

int probeTga(const uint8_t* data, size_t size, uint64_t file_size) {
    Header h;
    if (parseHeader(data, size, h) || fits(h, file_size)) return 0;
    return h.grey() ? kTgaGrey : kTgaColour;
}

Fail encodeTga(const IMGGRY& image, std::vector<uint8_t>& out) {
    if (Fail f = startFile(out, image.rows(), image.cols(), true)) return f;
    out.insert(out.end(), image.data(), image.data() + image.total());
    endFile(out);
    return nullptr;
}

Fail encodeTga(const IMGCOR& image, std::vector<uint8_t>& out) {
    if (Fail f = startFile(out, image.rows(), image.cols(), false)) return f;
    out.reserve(out.size() + size_t{3} * image.total() + 26);
    const COR* px = image.data();
    for (int k = 0, n = image.total(); k < n; ++k) {
        out.push_back(px[k].b);
        out.push_back(px[k].g);
        out.push_back(px[k].r);
    }
    endFile(out);
    return nullptr;
}

}  // namespace vimbra::io
