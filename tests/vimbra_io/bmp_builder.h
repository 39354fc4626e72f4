// Bitmap files put together field by field, for the tests of the reader.
#pragma once

#include <cstdint>

#include "io_support.h"

namespace io_test {

// A bitmap file put together field by field.
struct BmpBuilder {
    int32_t width = 2, height = 2;
    uint16_t planes = 1, bits = 24;
    uint32_t compression = 0;
    uint32_t info_size = 40;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    int64_t colours_used = -1;      // -1: the palette's length
    int64_t offset = -1;            // -1: just after the palette
    Bytes pixels;

    Bytes build() const {
        Bytes info;
        put32(info, info_size);
        put32(info, static_cast<uint32_t>(width));
        put32(info, static_cast<uint32_t>(height));
        put16(info, planes);
        put16(info, bits);
        put32(info, compression);
        put32(info, static_cast<uint32_t>(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, static_cast<uint32_t>(colours_used >= 0 ? colours_used : palette.size()));
        put32(info, 0);
        info.resize(info_size >= 40 ? info_size : 40, 0);
        Bytes colours;
        for (uint32_t c : palette) put32(colours, c);
        const uint32_t data_at = static_cast<uint32_t>(offset >= 0 ? offset : 14 + info.size() + colours.size());
        Bytes file = textBytes("BM");
        put32(file, static_cast<uint32_t>(14 + info.size() + colours.size() + pixels.size()));
        put32(file, 0);
        put32(file, data_at);
        append(file, info);
        append(file, colours);
        append(file, pixels);
        return file;
    }
};

}  // namespace io_test
