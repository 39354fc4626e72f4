// The score rows of the cross-correlations, in bands of rows over OpenCV's
// thread pool, each band with window scales of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <opencv2/core/utility.hpp>

#include "bridge/pool.h"
#include "vimbra/vimbra.h"
#include "window_scales.h"

namespace ocelo {

/// Rows per band of an image of `rows` rows scored with a template of
/// `template_rows` rows over `threads` threads. A band's tables start a
/// template's height above its first row, so bands are as tall as the
/// template (32 rows at least) while that leaves a band for every thread;
/// where it would not, the rows are cut into a band per thread (16 rows at
/// least), each paying its template's height of table rows so that no
/// thread idles. The scores are exact window sums, the same whatever the
/// cut, so the cut may follow the thread count.
inline int scoreBandRows(int rows, int template_rows, int threads) {
    const int tall = std::max(32, template_rows);
    const long long tall_bands = (static_cast<long long>(rows) + tall - 1) / tall;
    if (threads < 2 || tall_bands >= threads) return tall;
    return std::max(16, (rows + threads - 1) / threads);
}

/// scoreBandRows at the pool's thread count.
inline int scoreBandRows(int rows, int template_rows) {
    return scoreBandRows(rows, template_rows, cv::getNumThreads());
}

/// The bytes that the bands of an image of `rows` rows hold at once when
/// scored over `threads` threads, band_bytes(first, end) being what the
/// band of rows first ... end - 1 holds: all bands when there are no more
/// than threads, else `threads` times the largest (bands that tall are
/// alike but for the first and the last).
template <class BandBytes>
uint64_t scoreBandsBytes(int rows, int template_rows, int threads, BandBytes&& band_bytes) {
    threads = std::max(1, threads);
    const int band = scoreBandRows(rows, template_rows, threads);
    const long long bands = (static_cast<long long>(rows) + band - 1) / band;
    auto bytesOf = [&](long long b) {
        const int first = static_cast<int>(b * band);
        return static_cast<uint64_t>(band_bytes(first, std::min(rows, first + band)));
    };
    if (bands > threads) {
        const uint64_t largest = std::max({bytesOf(0), bytesOf(1), bytesOf(bands - 1)});
        return largest > UINT64_MAX / static_cast<uint64_t>(threads) ? UINT64_MAX
                                                                      : largest * static_cast<uint64_t>(threads);
    }
    uint64_t total = 0;
    for (long long b = 0; b < bands; ++b) {
        const uint64_t bytes = bytesOf(b);
        total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
    }
    return total;
}

/// Calls row_body(i, scales) for rows 0 ... rows - 1, scales being what
/// the object `make_scales(first, end)` (made once per band, for rows
/// first ... end - 1) gives for row i through tryRow(i), null for a negative
/// spread. The bands of rows are spread over the pool (row_body must only
/// write row i's own outputs). False if a spread came out negative; nothing
/// is reported here, so the caller reports after the parallel section.
template <class MakeScales, class RowBody>
bool scoreBandsWith(int rows, int template_rows, MakeScales&& make_scales, RowBody&& row_body) {
    const int band = scoreBandRows(rows, template_rows);
    std::atomic<bool> sound{true};
    parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int first = b * band;
            const int end = std::min(rows, first + band);
            auto windows = make_scales(first, end);
            for (int i = first; i < end; ++i) {
                const double* scales = windows.tryRow(i);
                if (!scales) {
                    sound.store(false, std::memory_order_relaxed);
                    return;
                }
                row_body(i, scales);
            }
        }
    });
    return sound.load();
}

/// scoreBandsWith for the window scales of a Tr x Tc template over a grey
/// image.
template <class RowBody>
bool scoreRowsInBands(const IMGGRY& image, int template_rows, int template_cols, RowBody&& row_body) {
    return scoreBandsWith(
        image.rows(), template_rows,
        [&](int first, int end) { return WindowScales(image, template_rows, template_cols, first, end); }, row_body);
}

}  // namespace ocelo
