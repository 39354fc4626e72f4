// Canny edges into a binary image. OpenCV writes its edge map over the
// by-value image's own pixels; the map's rows are then packed into the
// binary image's words in parallel.
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bridge/memory_budget.h"
#include "bridge/pool.h"
#include "bridge/image_headers.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

namespace {

constexpr int kPackRows = 64;

// OpenCV turns each threshold into an int, which a threshold past the int
// range overflows: 1e10 then marks as many edges as 0. No gradient of an
// 8-bit image reaches this bound (the 7 x 7 derivatives stay below 2^18 in
// each axis), so a threshold clipped to it keeps its meaning.
constexpr double kFarthestThreshold = 1 << 30;

double clipped(double threshold) { return std::clamp(threshold, -kFarthestThreshold, kFarthestThreshold); }

// A row of the edge map into a row of words: a set pixel for every byte
// that is not 0. Every word is built anew, and the unused low bits of the
// last one stay clear.
void packRow(const uint8_t* map, int cols, uint32_t* words) {
    // Whole words in a loop of fixed length, which the compiler unrolls.
    int first = 0;
    for (; first + 32 <= cols; first += 32) {
        uint32_t word = 0;
        for (int b = 0; b < 32; ++b) word |= map[first + b] != 0 ? IMGBIN::mask(b) : 0u;
        words[first / 32] = word;
    }
    if (first == cols) return;
    uint32_t word = 0;
    for (int j = first; j < cols; ++j) word |= map[j] != 0 ? IMGBIN::mask(j) : 0u;
    words[first / 32] = word;
}

}  // namespace

IMGBIN zkCanny(IMGGRY image, double threshold1, double threshold2, int aperture) {
    // NaN has no place among the magnitudes: OpenCV would take it as some
    // integer of its own choosing.
    if (std::isnan(threshold1) || std::isnan(threshold2)) {
        erro("Erro zkCanny: limiar invalido", "");
        return {};
    }
    if (!ocelo::withinBudget("zkCanny", zkMemoriaCanny(image.rows(), image.cols()))) return IMGBIN();
    IplImage pixels = ocelo::headerOf(image);
    cvCanny(&pixels, &pixels, clipped(threshold1), clipped(threshold2), aperture);
    IMGBIN edges(image.rows(), image.cols());
    const int rows = image.rows();
    const int cols = image.cols();
    ocelo::parallelFor(cv::Range(0, (rows + kPackRows - 1) / kPackRows), [&](const cv::Range& range) {
        for (int i = range.start * kPackRows; i < std::min(rows, range.end * kPackRows); ++i) {
            packRow(image.row(i), cols, edges.row(i));
        }
    });
    return edges;
}
