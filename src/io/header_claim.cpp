// Which format a file's first bytes name, in the order that zkLe's readers
// try them (OpenCV's signatures, then the image library's), and the claim
// of its header.
#include "header_claim.h"

#include <algorithm>
#include <cstring>

namespace ocelo {

namespace {

// The length is passed in because some signatures contain NUL bytes, at which strlen would stop.
bool startsWith(const uint8_t* head, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(head, magic, length) == 0;
}

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool isTextKind(const uint8_t* head, size_t size) {
    for (const char* kind : {"IMGBIN", "IMGGRY", "IMGCOR", "IMGFLT"}) {
        if (!startsWith(head, size, kind, 6)) continue;
        // The word must end here: "IMGGRY" followed by a blank, or by the end of the file, passes,
        // while "IMGGRYX" does not.
        return size == 6 || isBlank(head[6]);
    }
    return false;
}

// The image library's test for a level-4 MAT-file: type below 5000 with
// O = 0, imagf 0 or 1, a name of 1 ... 4096 bytes.
bool looksLikeMat(const uint8_t* head, size_t size) {
    // The test reads five 4-byte little-endian words, 20 bytes in all.
    if (size < 20) return false;
    auto u32 = [&](int k) {
        return uint32_t{head[k]} | uint32_t{head[k + 1]} << 8 | uint32_t{head[k + 2]} << 16 |
               uint32_t{head[k + 3]} << 24;
    };
    const uint32_t type = u32(0), imagf = u32(12), name_length = u32(16);
    // type / 100 % 10 is the hundreds digit, the O of the type: 1010 gives 0 and passes, 1110
    // gives 1 and fails.
    return type < 5000 && type / 100 % 10 == 0 && imagf <= 1 && name_length >= 1 && name_length <= 4096;
}

}  // namespace

bool setClaim(CABECALHO& header, const char* format, int64_t rows, int64_t cols, int channels, int bits,
              bool opencv) {
    if (rows <= 0 || cols <= 0 || channels <= 0 || bits <= 0) return false;
    // Starting from a copy keeps the fields not set here, such as the file_bytes that
    // readHeaderClaim filled in beforehand.
    CABECALHO claim = header;
    claim.rows = rows;
    claim.cols = cols;
    claim.channels = channels;
    claim.bits = bits;
    claim.format = format;
    claim.opencv = opencv;
    claim.decoder_bytes = 0;
    header = claim;
    return true;
}

bool readHeaderClaim(HeaderBytes& in, CABECALHO& header) {
    // 132 bytes reach the end of the DICOM mark at offset 128. The zero fill lets the tests below
    // look at head[2] even in a 2-byte file.
    uint8_t head[132] = {};
    const size_t size = static_cast<size_t>(std::min<uint64_t>(in.size(), sizeof head));
    if (size < 2 || !in.read(0, head, size)) return false;
    // The readers fill this local claim, so that a reader failing halfway leaves the caller's
    // header untouched.
    CABECALHO claim;
    claim.file_bytes = in.size();
    bool found = false;
    // A blank must follow the two characters for OpenCV's signature: "P5" and a newline match,
    // "P5#" does not and is left to the image library's test further down.
    const bool p_digit = head[0] == 'P' && size >= 3 && isBlank(head[2]);
    // OpenCV's readers, by their signatures.
    if (startsWith(head, size, "BM", 2)) {
        found = bmpHeader(in, claim);
    } else if (startsWith(head, size, "#?RGBE", 6) || startsWith(head, size, "#?RADIANCE", 10)) {
        found = radianceHeader(in, claim);
    } else if (startsWith(head, size, "\xFF\xD8\xFF", 3)) {
        found = jpegHeader(in, claim, true);
    } else if (startsWith(head, size, "RIFF", 4) && size >= 32 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        // The RIFF container holds other kinds of file too, so the form name at offset 8 decides;
        // the size test keeps that comparison within the bytes read.
        found = webpHeader(in, claim);
    } else if (startsWith(head, size, "\x59\xA6\x6A\x95", 4)) {
        found = sunRasterHeader(in, claim);
    } else if (p_digit && ((head[1] >= '1' && head[1] <= '7') || head[1] == 'f' || head[1] == 'F')) {
        found = netpbmHeader(in, claim, true);
    } else if (startsWith(head, size, "II*\0", 4) || startsWith(head, size, "MM\0*", 4) ||
               startsWith(head, size, "II+\0", 4) || startsWith(head, size, "MM\0+", 4)) {
        // Both byte orders are accepted, each in the classic form (42, '*') and the BigTIFF form
        // (43, '+').
        found = tiffHeader(in, claim);
    } else if (startsWith(head, size, "\x89PNG\r\n\x1a\n", 8)) {
        found = pngHeader(in, claim);
    } else if (size >= 132 && std::memcmp(head + 128, "DICM", 4) == 0) {
        found = dicomHeader(in, claim);
    } else if (startsWith(head, size, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12)) {
        found = jp2Header(in, claim);
    } else if (startsWith(head, size, "\xFF\x4F\xFF\x51", 4)) {
        found = j2kHeader(in, claim);
    } else if (startsWith(head, size, "\x76\x2F\x31\x01", 4)) {
        found = exrHeader(in, claim);
        // The image library's readers, by its own tests.
    } else if (startsWith(head, size, "VIMBRAIMG", 9)) {
        found = nativeHeader(in, claim);
    } else if (head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && (size == 2 || head[2] == '#')) {
        // Reached only by what the stricter test above refused: a '#' straight after the digit, or
        // a file of just two bytes. The false marks the claim as not OpenCV's.
        found = netpbmHeader(in, claim, false);
    } else if (isTextKind(head, size)) {
        found = textHeader(in, claim);
    } else if (looksLikeMat(head, size)) {
        found = matHeader(in, claim);
    } else {
        // TGA has no signature at its start, so it must come last: whatever no other test
        // recognised is judged by its reader alone.
        found = tgaHeader(in, claim);
    }
    // A signature that matched is final: when its reader fails, no other format is tried.
    if (!found) return false;
    claim.file_bytes = in.size();
    header = claim;
    return true;
}

}  // namespace ocelo
