// Radiance HDR into memory: each pixel one shared exponent and three 8-bit
// mantissas (RGBE), each scanline either flat or run-length encoded one
// component at a time.
#include <algorithm>
#include <cmath>
#include <string>

#include "own_encoders.h"

namespace ocelo {

namespace {

// The run-length form holds widths of 8 to 32767; others are written flat.
constexpr int kShortestRunLengthRow = 8, kLongestRunLengthRow = 0x7FFF;
// A repeat shorter than this costs more as a run than as literal bytes.
constexpr int kShortestRun = 4;
constexpr int kLongestRun = 127, kLongestLiteral = 128;

// The mantissas and the exponent of one pixel, with the arithmetic of the
// format's reference encoder (float products, truncated), so that a reader
// gets the values OpenCV's writer gives. Values below zero (and NaN) are
// written as zero, infinity as the largest value, and a mantissa never
// passes 255.
void toRgbe(float red, float green, float blue, uint8_t* rgbe) {
    red = red > 0 ? red : 0.0f;
    green = green > 0 ? green : 0.0f;
    blue = blue > 0 ? blue : 0.0f;
    const float largest = std::max(red, std::max(green, blue));
    if (std::isinf(largest)) {
        std::fill(rgbe, rgbe + 4, 255);  // the largest value the format holds
        return;
    }
    if (largest < 1e-32f) {
        std::fill(rgbe, rgbe + 4, 0);
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(largest, &exponent);
    const float scale = static_cast<float>(static_cast<double>(mantissa) * 256.0 / static_cast<double>(largest));
    const float scaled[3] = {red * scale, green * scale, blue * scale};
    for (int c = 0; c < 3; ++c) rgbe[c] = static_cast<uint8_t>(std::min(scaled[c], 255.0f));
    rgbe[3] = static_cast<uint8_t>(std::clamp(exponent + 128, 0, 255));
}

// One component of a scanline: runs (128 + n, value) of 4 to 127 equal
// bytes, literal stretches (n, n bytes) of 1 to 128 bytes in between.
void putRunLengthComponent(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
    const size_t count = bytes.size();
    size_t at = 0;
    auto runAt = [&](size_t k) {
        size_t n = 1;
        while (k + n < count && n < static_cast<size_t>(kLongestRun) && bytes[k + n] == bytes[k]) ++n;
        return n;
    };
    while (at < count) {
        const size_t run = runAt(at);
        if (run >= static_cast<size_t>(kShortestRun)) {
            out.push_back(static_cast<uint8_t>(128 + run));
            out.push_back(bytes[at]);
            at += run;
            continue;
        }
        // Literal bytes up to the next run worth its two bytes.
        size_t end = at + run;
        while (end < count && end - at < static_cast<size_t>(kLongestLiteral) &&
               runAt(end) < static_cast<size_t>(kShortestRun)) {
            end += runAt(end);
        }
        end = std::min(end, at + static_cast<size_t>(kLongestLiteral));
        out.push_back(static_cast<uint8_t>(end - at));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
}

}  // namespace

void encodeRadiance(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3) CV_Error(cv::Error::StsBadArg, "Radiance HDR holds 1 or 3 channels");
    cv::Mat colour;
    if (channels == 1) {
        cv::merge(std::vector<cv::Mat>(3, pixels), colour);
    } else {
        colour = pixels;
    }
    cv::Mat values;
    if (colour.depth() == CV_32F) {
        values = colour;
    } else {
        colour.convertTo(values, CV_32FC3, 1 / 255.0f);
    }

    const int rows = values.rows, cols = values.cols;
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(rows) + " +X " +
                               std::to_string(cols) + "\n";
    out.insert(out.end(), header.begin(), header.end());
    const bool run_length = cols >= kShortestRunLengthRow && cols <= kLongestRunLengthRow;
    std::vector<uint8_t> components[4];
    for (auto& component : components) component.resize(run_length ? cols : 0);
    for (int i = 0; i < rows; ++i) {
        const float* row = values.ptr<float>(i);
        if (!run_length) {
            for (int j = 0; j < cols; ++j) {
                uint8_t rgbe[4];
                toRgbe(row[3 * j + 2], row[3 * j + 1], row[3 * j], rgbe);
                out.insert(out.end(), rgbe, rgbe + 4);
            }
            continue;
        }
        for (int j = 0; j < cols; ++j) {
            uint8_t rgbe[4];
            toRgbe(row[3 * j + 2], row[3 * j + 1], row[3 * j], rgbe);
            for (int c = 0; c < 4; ++c) components[c][j] = rgbe[c];
        }
        const uint8_t start[4] = {2, 2, static_cast<uint8_t>(cols >> 8), static_cast<uint8_t>(cols & 0xFF)};
        out.insert(out.end(), start, start + 4);
        for (const auto& component : components) putRunLengthComponent(component, out);
    }
}

}  // namespace ocelo
