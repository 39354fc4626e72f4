#include "misread_files.h"

#include <cstdint>
#include <cstdio>

namespace ocelo {

namespace {

constexpr size_t kHeadBytes = 512;

struct ClosingFile {
    std::FILE* file;
    ~ClosingFile() {
        if (file) std::fclose(file);
    }
};

bool isHeaderSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next decimal number of a Netpbm header, past blanks and comments;
// false when the header ends or holds something else first.
bool nextNumber(const uint8_t*& at, const uint8_t* end, uint32_t& value) {
    while (at < end) {
        if (isHeaderSpace(*at)) {
            ++at;
        } else if (*at == '#') {
            while (at < end && *at != '\n') ++at;
        } else {
            break;
        }
    }
    if (at >= end || *at < '0' || *at > '9') return false;
    value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        if (value < 1000000) value = value * 10 + (*at - '0');
        ++at;
    }
    return true;
}

// P2, P3, P5 and P6 carry a maxval; OpenCV scales none but 255 correctly.
// A header longer than the bytes read is left to OpenCV, as is one that is
// not well formed (OpenCV refuses those itself).
bool isNetpbmWithOtherMaxval(const uint8_t* head, size_t size) {
    if (size < 3 || head[0] != 'P') return false;
    if (head[1] != '2' && head[1] != '3' && head[1] != '5' && head[1] != '6') return false;
    const uint8_t* at = head + 2;
    const uint8_t* end = head + size;
    uint32_t cols, rows, maxval;
    if (!nextNumber(at, end, cols) || !nextNumber(at, end, rows) || !nextNumber(at, end, maxval)) return false;
    return maxval != 255;
}

// BITMAPINFOHEADER compression 1 (RLE8) or 2 (RLE4).
bool isRunLengthBitmap(const uint8_t* head, size_t size) {
    if (size < 34 || head[0] != 'B' || head[1] != 'M') return false;
    const uint32_t info = head[14] | (head[15] << 8) | (head[16] << 16) | (uint32_t{head[17]} << 24);
    if (info < 40) return false;
    const uint32_t compression = head[30] | (head[31] << 8) | (head[32] << 16) | (uint32_t{head[33]} << 24);
    return compression == 1 || compression == 2;
}

bool isJpeg(const uint8_t* head, size_t size) {
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// A whole JPEG file ends with the end-of-image marker FF D9. Inside the
// entropy-coded data an FF byte is always followed by 00 or a restart
// marker, so a file cut short cannot end with it by chance. A file with
// bytes after its marker is declined too; the image library reads it.
bool endsWithEndOfImage(std::FILE* file) {
    uint8_t tail[2];
    if (std::fseek(file, -2, SEEK_END) != 0) return false;
    return std::fread(tail, 1, 2, file) == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
}

// The Sun raster header: eight big-endian words, the fourth the depth, the
// seventh the colour map's type and the eighth its length.
bool isGreySunRasterWithoutMap(const uint8_t* head, size_t size) {
    if (size < 32) return false;
    auto word = [head](int k) {
        const uint8_t* p = head + 4 * k;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    return word(0) == 0x59A66A95 && word(3) == 8 && (word(6) == 0 || word(7) == 0);
}

}  // namespace

OpenCvReading howOpenCvReads(const char* name) {
    ClosingFile in{std::fopen(name, "rb")};
    if (!in.file) return OpenCvReading::Right;
    uint8_t head[kHeadBytes];
    const size_t size = std::fread(head, 1, sizeof head, in.file);
    if (isNetpbmWithOtherMaxval(head, size) || isRunLengthBitmap(head, size)) return OpenCvReading::Wrongly;
    if (isJpeg(head, size)) return endsWithEndOfImage(in.file) ? OpenCvReading::Right : OpenCvReading::Wrongly;
    if (isGreySunRasterWithoutMap(head, size)) return OpenCvReading::GreyAsBlack;
    return OpenCvReading::Right;
}

}  // namespace ocelo
