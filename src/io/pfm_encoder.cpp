// Portable Float Map into memory: the header, then little-endian floats,
// bottom row first (the scale -1 says little-endian).
#include <cstring>
#include <string>

#include <opencv2/imgproc.hpp>

#include "own_encoders.h"

namespace ocelo {

namespace {

// Appends `count` floats in little-endian order.
void putFloats(std::vector<uint8_t>& out, const float* values, size_t count) {
    const size_t at = out.size();
    out.resize(at + 4 * count);
    uint8_t* to = out.data() + at;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(to, values, 4 * count);
#else
    for (size_t k = 0; k < count; ++k) {
        uint32_t bits;
        std::memcpy(&bits, values + k, sizeof bits);
        for (int b = 0; b < 4; ++b) *to++ = static_cast<uint8_t>(bits >> (8 * b));
    }
#endif
}

}  // namespace

void encodePfm(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3) CV_Error(cv::Error::StsBadArg, "PFM holds 1 or 3 channels");
    const std::string header = std::string(channels == 1 ? "Pf" : "PF") + "\n" + std::to_string(pixels.cols) +
                               " " + std::to_string(pixels.rows) + "\n-1\n";
    const size_t row_values = static_cast<size_t>(pixels.cols) * channels;
    out.reserve(out.size() + header.size() + row_values * 4 * pixels.rows);
    out.insert(out.end(), header.begin(), header.end());
    // A row at a time, so that no float copy of the whole image is held
    // beside the file's bytes.
    cv::Mat values;
    for (int i = pixels.rows - 1; i >= 0; --i) {
        pixels.row(i).convertTo(values, CV_32F);
        // The file's colours run red, green, blue.
        if (channels == 3) cv::cvtColor(values, values, cv::COLOR_BGR2RGB);
        putFloats(out, values.ptr<float>(), row_values);
    }
}

}  // namespace ocelo
