/*
 * Recognises an image format by comparing a file's leading bytes with a table of signatures, then
 * trying two header tests for formats without one fixed signature. The name that formatOfBytes
 * returns is also the key that suffixOfFormat looks up in the same table, so both must agree on
 * its spelling.
 */
#include "sniff.h"

#include <cstring>

namespace cli {

namespace {

// The length is stored because some signatures contain zero bytes, where strlen would stop short.
struct Magic {
    const char* bytes;
    size_t length;
    size_t offset;
    const char* format;
    const char* suffix;
};

// The first match wins in both searches, so rows that share a format name should share a suffix
// too. WEBP sits at offset 8, so it needs 12 bytes of head.
const Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n", 8, 0, "PNG", "png"},
    {"\xff\xd8\xff", 3, 0, "JPEG", "jpg"},
    {"BM", 2, 0, "BMP", "bmp"},
    {"II*\0", 4, 0, "TIFF", "tif"},
    {"MM\0*", 4, 0, "TIFF", "tif"},
    {"WEBP", 4, 8, "WebP", "webp"},
    {"GIF8", 4, 0, "GIF", "gif"},
    {"\x76\x2f\x31\x01", 4, 0, "OpenEXR", "exr"},
    {"#?RADIANCE", 10, 0, "Radiance HDR", "hdr"},
    {"#?RGBE", 6, 0, "Radiance HDR", "hdr"},
    {"\0\0\0\x0cjP  ", 8, 0, "JPEG 2000", "jp2"},
    {"\xff\x4f\xff\x51", 4, 0, "JPEG 2000", "jp2"},
    {"\x59\xa6\x6a\x95", 4, 0, "Sun raster", "ras"},
    {"Pf\n", 3, 0, "PFM", "pfm"},
    {"PF\n", 3, 0, "PFM", "pfm"},
    {"VIMBRAIMG", 9, 0, "image library", "img"},
    {"IMGBIN", 6, 0, "image library text", "txt"},
    {"IMGGRY", 6, 0, "image library text", "txt"},
    {"IMGCOR", 6, 0, "image library text", "txt"},
    {"IMGFLT", 6, 0, "image library text", "txt"},
};

bool isNetpbm(const unsigned char* head, size_t size) {
    return size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
           (head[2] == ' ' || head[2] == '\n' || head[2] == '\r' || head[2] == '\t' || head[2] == '#');
}

// A level-4 MAT-file header: type below 5000 with O = 0, imagf 0 or 1 and a
// name of 1 ... 4096 bytes (little-endian words).
bool isMat(const unsigned char* head, size_t size) {
    // The last word read ends at byte 20.
    if (size < 20) return false;
    auto word = [&](size_t at) {
        return static_cast<unsigned>(head[at]) | static_cast<unsigned>(head[at + 1]) << 8 |
               static_cast<unsigned>(head[at + 2]) << 16 | static_cast<unsigned>(head[at + 3]) << 24;
    };
    const unsigned type = word(0), imagf = word(12), name_length = word(16);
    // The hundreds digit must be 0: type 1010 passes, 1100 does not.
    return type < 5000 && type / 100 % 10 == 0 && imagf <= 1 && name_length >= 1 && name_length <= 4096;
}

}  // namespace

const char* formatOfBytes(const unsigned char* head, size_t size) {
    for (const Magic& m : kMagics) {
        if (size >= m.offset + m.length && std::memcmp(head + m.offset, m.bytes, m.length) == 0) return m.format;
    }
    if (isNetpbm(head, size)) return "Netpbm";
    // Tried last, since it accepts ranges of values rather than fixed bytes.
    if (isMat(head, size)) return "MAT";
    return nullptr;
}

const char* suffixOfFormat(const char* format) {
    if (!format) return "img";
    if (std::strcmp(format, "Netpbm") == 0) return "pnm";
    if (std::strcmp(format, "MAT") == 0) return "mat";
    for (const Magic& m : kMagics) {
        if (std::strcmp(format, m.format) == 0) return m.suffix;
    }
    return "img";
}

}  // namespace cli
