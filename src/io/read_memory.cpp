// What zkLe and zkLeValores hold at their peak, from the header's claim:
// OpenCV's decoded matrix (in the channels asked for, or for a deep read in
// the file's own depth) with its decoder's own buffers, the IplImage copy
// made of it and the image filled from that; or, for the image library's
// reader, the whole file, the image decoded in the file's pixel kind and
// its conversion to the target's.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/memory_budget.h"
#include "ocelo/memory.h"

namespace {

using ocelo::plus;
using ocelo::side;
using ocelo::times;

enum class Kind { Grey, Colour, Binary, Float };

uint64_t bytesOf(Kind kind, uint64_t rows, uint64_t cols) {
    switch (kind) {
        case Kind::Grey: return times(rows, cols);
        case Kind::Colour: return times({rows, cols, 3});
        case Kind::Binary: return times({rows, (cols + 31) / 32, 4});
        case Kind::Float: return times({rows, cols, 4});
    }
    return 0;
}

bool is(const CABECALHO& header, const char* format) { return std::strcmp(header.format, format) == 0; }

// The pixel kind that the image library's reader decodes the file into.
Kind libraryKind(const CABECALHO& header) {
    if (header.channels >= 3) return Kind::Colour;
    if (header.bits == 1) return Kind::Binary;
    const bool holds_values = is(header, "mat") || is(header, "txt") || is(header, "img");
    return holds_values && header.bits >= 16 ? Kind::Float : Kind::Grey;
}

// glibc serves blocks below 32 MiB from its heap once it has given one back
// to the system, and keeps them there when they are freed; the image
// library aligns blocks from 4 MiB on to 2 MiB, so that a freed block of
// that range is seldom reused by the next image of the same size. Such a
// block counts while the next image is made.
uint64_t heldAfterRelease(uint64_t bytes) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    return bytes >= 4 * kMiB && bytes < 32 * kMiB ? bytes : 0;
}

// What OpenCV's decoder holds beside the matrix it fills, whose channels
// are `channels` (measured per format; docs/performance.md).
uint64_t decoderBytes(const CABECALHO& header, int channels) {
    const uint64_t pixels = times(side(header.rows), side(header.cols));
    const uint64_t file_channels = side(header.channels);
    // The pixels in the file's own channels, when the matrix has others.
    const uint64_t in_file_channels = file_channels == static_cast<uint64_t>(channels) ? 0 : times(pixels, file_channels);
    if (is(header, "webp")) return plus({header.file_bytes, header.decoder_bytes, in_file_channels});
    if (is(header, "tiff")) return header.decoder_bytes;
    if (is(header, "jp2") || is(header, "j2k")) {
        // OpenJPEG's 32-bit samples of every component, and a byte a pixel more.
        return plus(times(pixels, plus(times(file_channels, 4), 1)), in_file_channels);
    }
    if (is(header, "pfm")) {
        // The float pixels, and for colour a second float image (the
        // channels swapped) before the conversion to 8 bits.
        return times({pixels, file_channels, 4, file_channels >= 3 ? 2u : 1u});
    }
    if (is(header, "hdr")) return times(pixels, 3 * 4);
    if (is(header, "dicom")) {
        return plus(header.file_bytes, times({pixels, file_channels, side((header.bits + 7) / 8)}));
    }
    // Row by row (PNG, BMP, Netpbm, Sun raster, EXR's blocks of rows,
    // baseline JPEG), but a progressive JPEG's coefficients.
    return header.decoder_bytes;
}

// OpenCV's path: the matrix with its decoder's buffers, the conversion to
// the channels asked for, the IplImage copy beside the
// 8-bit matrix, then the copy beside the image made from it.
uint64_t openCvRead(const CABECALHO& header, char target) {
    const uint64_t rows = side(header.rows), cols = side(header.cols);
    const int channels = target == 'c' || target == '1' ? 3 : 1;
    // HDR keeps its three channels, and an 8-bit Sun raster without a colour
    // map is read in colour, since OpenCV reads it black in grey.
    const bool colour_only = is(header, "hdr") || (is(header, "sunraster") && header.channels == 1 && header.bits == 8);
    const int decoded_channels = colour_only ? 3 : channels;
    const uint64_t decoded = times({rows, cols, static_cast<uint64_t>(decoded_channels)});
    const uint64_t matrix = times({rows, cols, static_cast<uint64_t>(channels)});
    uint64_t peak = plus(decoded, decoderBytes(header, decoded_channels));
    if (decoded_channels != channels) peak = std::max(peak, plus(decoded, matrix));
    peak = std::max(peak, times(matrix, 2));
    switch (target) {
        case 'g':
        case 'c': return std::max(peak, plus({matrix, matrix, heldAfterRelease(matrix)}));
        case '0':
        case '1': return peak;
        case 'f': {
            // The grey copy, a grey image from it, the float image from that.
            const uint64_t grey = times(rows, cols);
            return std::max(peak, plus({grey, grey, heldAfterRelease(grey), bytesOf(Kind::Float, rows, cols)}));
        }
    }
    return 0;
}

// The image library's path: the file and the decoded image, then the
// decoded image beside the target's conversion of it (through grey for the
// pairs that have no conversion of their own), then an IplImage copy.
uint64_t libraryRead(const CABECALHO& header, char target) {
    const uint64_t rows = side(header.rows), cols = side(header.cols);
    const Kind kind = libraryKind(header);
    const uint64_t decoded = bytesOf(kind, rows, cols);
    const Kind wanted = target == 'c' || target == '1' ? Kind::Colour
                        : target == 'b'                 ? Kind::Binary
                        : target == 'f'                 ? Kind::Float
                                                        : Kind::Grey;
    uint64_t converted = 0;
    if (wanted != kind) {
        const uint64_t grey = kind == Kind::Grey || wanted == Kind::Grey ? 0 : bytesOf(Kind::Grey, rows, cols);
        converted = plus(grey, bytesOf(wanted, rows, cols));
    }
    uint64_t peak = std::max(plus(header.file_bytes, decoded), plus(decoded, converted));
    // The IplImage form copies the image, once the file is released.
    if (target == '0' || target == '1') peak = std::max(peak, times(bytesOf(wanted, rows, cols), 2));
    return peak;
}

// zkLeValores through OpenCV. A file of 8 bits a sample or fewer takes the
// grey read: the decoded matrix with its decoder's buffers, then the matrix
// beside the float image. A deeper one is decoded in its own depth and
// channels (three for colour, alpha dropped; EXR's half floats as floats)
// and made grey into the float image beside it.
uint64_t openCvValues(const CABECALHO& header) {
    const uint64_t rows = side(header.rows), cols = side(header.cols);
    const uint64_t values = bytesOf(Kind::Float, rows, cols);
    if (header.bits <= 8) {
        // An 8-bit Sun raster without a colour map is read in colour.
        const bool colour_only = is(header, "sunraster") && header.channels == 1 && header.bits == 8;
        const int decoded_channels = colour_only ? 3 : 1;
        const uint64_t decoded = times({rows, cols, static_cast<uint64_t>(decoded_channels)});
        const uint64_t matrix = times(rows, cols);
        uint64_t peak = plus(decoded, decoderBytes(header, decoded_channels));
        if (decoded_channels != 1) peak = std::max(peak, plus(decoded, matrix));
        return std::max(peak, plus(matrix, values));
    }
    const int channels = header.channels >= 3 ? 3 : 1;
    const uint64_t sample = is(header, "exr") || header.bits > 16 ? (header.bits > 32 ? 8 : 4) : 2;
    const uint64_t decoded = times({rows, cols, static_cast<uint64_t>(channels), sample});
    // PFM's decoder reads into a float image of its own beside the matrix
    // (measured), with no conversion to 8 bits after it.
    const uint64_t decoder = is(header, "pfm") ? decoded : decoderBytes(header, channels);
    return std::max(plus(decoded, decoder), plus(decoded, values));
}

// zkLeValores through the image library: the file and the image decoded in
// the kind that leValores gives it (deep Netpbm files straight into
// floats), then that image beside the float image made of it (through grey
// for colour; binary images directly).
uint64_t libraryValues(const CABECALHO& header) {
    const uint64_t rows = side(header.rows), cols = side(header.cols);
    const bool deep_netpbm = (is(header, "pgm") || is(header, "ppm")) && header.bits > 8;
    const Kind kind = deep_netpbm ? Kind::Float : libraryKind(header);
    const uint64_t decoded = bytesOf(kind, rows, cols);
    const uint64_t values = bytesOf(Kind::Float, rows, cols);
    const uint64_t converted = kind == Kind::Float    ? 0
                               : kind == Kind::Colour ? plus(bytesOf(Kind::Grey, rows, cols), values)
                                                      : values;
    return std::max(plus(header.file_bytes, decoded), plus(decoded, converted));
}

}  // namespace

uint64_t zkMemoriaLe(const CABECALHO& header, char target) {
    if (std::strchr("gcbf01v", target) == nullptr || target == '\0') return 0;
    if (target == 'v') {
        return header.opencv ? std::max(openCvValues(header), header.file_bytes) : libraryValues(header);
    }
    if (target == 'b') {
        // Files of binary images go to the image library's reader; the
        // others are read grey, then made binary beside the grey image.
        const bool binary_file = libraryKind(header) == Kind::Binary &&
                                 (is(header, "pbm") || is(header, "bmp") || is(header, "mat") || is(header, "txt"));
        if (binary_file) return libraryRead(header, 'b');
        const uint64_t rows = side(header.rows), cols = side(header.cols);
        return std::max(zkMemoriaLe(header, 'g'), plus(bytesOf(Kind::Grey, rows, cols), bytesOf(Kind::Binary, rows, cols)));
    }
    if (!header.opencv) return libraryRead(header, target);
    // A file that OpenCV fails on goes to the image library's reader, which
    // takes it whole before it judges it.
    return std::max(openCvRead(header, target), header.file_bytes);
}
