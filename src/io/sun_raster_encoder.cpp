// Sun raster into memory: the eight big-endian header words, an optional
// colour map, then the rows, each padded to an even byte count.
#include <cstring>

#include "own_encoders.h"

namespace ocelo {

namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kStandardType = 1;
constexpr uint32_t kNoMap = 0, kRgbMap = 1;

void put32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

void encodeSunRaster(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3 && channels != 4) {
        CV_Error(cv::Error::StsBadArg, "Sun raster holds 1, 3 or 4 channels");
    }
    if (pixels.depth() != CV_8U) CV_Error(cv::Error::StsBadArg, "Sun raster is written from 8-bit data");
    const size_t row_bytes = static_cast<size_t>(pixels.cols) * channels;
    const size_t stored_row = row_bytes + (row_bytes & 1);
    const uint64_t body = uint64_t{stored_row} * static_cast<uint64_t>(pixels.rows);
    if (body > 0xFFFFFFFFu) CV_Error(cv::Error::StsBadArg, "the image is too large for a Sun raster file");
    // A grey file carries its grey map: OpenCV reads one without a map as black.
    const bool grey = channels == 1;
    const uint32_t map_bytes = grey ? 3 * 256 : 0;

    out.reserve(out.size() + 32 + map_bytes + body);
    put32be(out, kMagic);
    put32be(out, static_cast<uint32_t>(pixels.cols));
    put32be(out, static_cast<uint32_t>(pixels.rows));
    put32be(out, static_cast<uint32_t>(8 * channels));
    put32be(out, static_cast<uint32_t>(body));
    put32be(out, kStandardType);
    put32be(out, grey ? kRgbMap : kNoMap);
    put32be(out, map_bytes);
    if (grey) {
        // The reds, then the greens, then the blues.
        for (int plane = 0; plane < 3; ++plane)
            for (int v = 0; v < 256; ++v) out.push_back(static_cast<uint8_t>(v));
    }
    // Colour rows are stored in OpenCV's own blue, green, red (alpha) order.
    for (int i = 0; i < pixels.rows; ++i) {
        const uint8_t* row = pixels.ptr<uint8_t>(i);
        out.insert(out.end(), row, row + row_bytes);
        if (stored_row != row_bytes) out.push_back(0);
    }
}

}  // namespace ocelo
