// The gradient is taken a band of rows at a time, in parallel, and only the
// edge pixels' values are kept: the transform never holds an image-sized
// gradient. The bands are fixed by the image, and their pixels are joined in
// band order, so the list is the same for any thread count.
#include "bridge/pool.h"
#include "features/hough_edges.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "features/gradient_rows.h"

namespace ocelo {

namespace {

// The edge pixels of rows [top, bottom), whose gradient is `gradient`
// (row-major, from row top). Whole words of the mask are tested before any
// pixel. versor works element by element, so it is given only these
// pixels' gradients.
void collectBand(const IMGBIN& mask, int top, int bottom, int cols, const std::complex<float>* gradient,
                 std::vector<EdgePixel>& edges) {
    for (int i = top; i < bottom; ++i) {
        const uint32_t* words = mask.row(i);
        const std::complex<float>* values = gradient + static_cast<size_t>(i - top) * cols;
        for (int first = 0; first < cols; first += 32) {
            const uint32_t word = words[first / 32];
            if (word == 0) continue;
            const int last = std::min(first + 32, cols);
            for (int j = first; j < last; ++j) {
                if (word & IMGBIN::mask(j)) edges.push_back({i, j, values[j]});
            }
        }
    }
    if (edges.empty()) return;
    IMGCPX along(1, static_cast<int>(edges.size()));
    for (size_t n = 0; n < edges.size(); ++n) along.data()[n] = edges[n].unit;
    const IMGCPX unit = versor(along);
    for (size_t n = 0; n < edges.size(); ++n) edges[n].unit = unit.data()[n];
}

}  // namespace

std::vector<EdgePixel> edgePixels(const IMGGRY& image, const IMGBIN& mask, int aperture) {
    const int rows = image.rows();
    const int cols = image.cols();
    const cv::Mat source(rows, cols, CV_8UC1, const_cast<uint8_t*>(image.data()));
    refuseEmpty(source, aperture);
    const int bands = (rows + kGradientBandRows - 1) / kGradientBandRows;
    std::vector<std::vector<EdgePixel>> found(static_cast<size_t>(bands));
    ocelo::parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        // One band's gradient, reused by every band of this range.
        IMGCPX gradient;
        for (int b = range.start; b < range.end; ++b) {
            const int top = b * kGradientBandRows;
            const int bottom = std::min(rows, top + kGradientBandRows);
            gradient.resizeUninitialised(bottom - top, cols);
            gradientRows(source, aperture, top, bottom, gradient.data());
            collectBand(mask, top, bottom, cols, gradient.data(), found[b]);
        }
    });
    size_t total = 0;
    for (const auto& band : found) total += band.size();
    std::vector<EdgePixel> edges;
    edges.reserve(total);
    for (const auto& band : found) edges.insert(edges.end(), band.begin(), band.end());
    return edges;
}

// Counted word by word.
int64_t votingPixels(const IMGBIN& mask, int rows, int cols) {
    rows = std::min(rows, mask.rows());
    cols = std::min(cols, mask.cols());
    int64_t count = 0;
    const int whole_words = cols / 32;
    const uint32_t last_word = cols % 32 == 0 ? 0u : ~(0xFFFFFFFFu >> (cols % 32));
    for (int i = 0; i < rows; ++i) {
        const uint32_t* words = mask.row(i);
        for (int w = 0; w < whole_words; ++w) count += __builtin_popcount(words[w]);
        if (last_word != 0) count += __builtin_popcount(words[whole_words] & last_word);
    }
    return count;
}

}  // namespace ocelo
