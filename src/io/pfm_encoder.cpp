// Portable Float Map into memory: the header, then little-endian floats,
// bottom row first (the scale -1 says little-endian).
#include <cstring>
#include <string>

#include "own_encoders.h"

namespace ocelo {

namespace {

void putFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
}

}  // namespace

void encodePfm(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3) CV_Error(cv::Error::StsBadArg, "PFM holds 1 or 3 channels");
    cv::Mat values;
    pixels.convertTo(values, CV_32F);
    const std::string header = std::string(channels == 1 ? "Pf" : "PF") + "\n" + std::to_string(values.cols) +
                               " " + std::to_string(values.rows) + "\n-1\n";
    out.reserve(out.size() + header.size() + values.total() * channels * 4);
    out.insert(out.end(), header.begin(), header.end());
    for (int i = values.rows - 1; i >= 0; --i) {
        const float* row = values.ptr<float>(i);
        for (int j = 0; j < values.cols; ++j) {
            const float* px = row + j * channels;
            if (channels == 1) {
                putFloat(out, px[0]);
            } else {
                putFloat(out, px[2]);
                putFloat(out, px[1]);
                putFloat(out, px[0]);
            }
        }
    }
}

}  // namespace ocelo
