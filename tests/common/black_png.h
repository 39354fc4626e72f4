// A grey PNG of black pixels written with its rows deflated as they are
// made, a row in memory at a time: a file of about 1 MB that claims
// 30000 x 30000 pixels, for the tests of images too large to decode.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testcommon {

namespace black_png {

inline void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void writeChunk(std::ofstream& out, const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    putBig32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    putBig32(chunk, static_cast<uint32_t>(crc));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
}

}  // namespace black_png

/// Writes a grey PNG of rows x cols black pixels to `name`; false when it
/// cannot.
inline bool writeBlackPng(const std::string& name, int rows, int cols) {
    using black_png::putBig32;
    using black_png::writeChunk;
    std::ofstream out(name, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<uint8_t> ihdr;
    putBig32(ihdr, static_cast<uint32_t>(cols));
    putBig32(ihdr, static_cast<uint32_t>(rows));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    writeChunk(out, "IHDR", ihdr);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) return false;
    std::vector<uint8_t> row(static_cast<size_t>(cols) + 1, 0);  // filter byte 0, then the pixels
    std::vector<uint8_t> deflated(1 << 20);
    for (int i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = deflated.data();
            stream.avail_out = static_cast<uInt>(deflated.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t made = deflated.size() - stream.avail_out;
            if (made > 0) writeChunk(out, "IDAT", {deflated.begin(), deflated.begin() + made});
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    writeChunk(out, "IEND", {});
    return static_cast<bool>(out);
}

}  // namespace testcommon
