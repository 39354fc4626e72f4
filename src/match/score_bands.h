// The score rows of the cross-correlations, in bands of rows over OpenCV's
// thread pool, each band with window scales of its own.
#pragma once

#include <algorithm>
#include <atomic>

#include "bridge/pool.h"
#include "vimbra/vimbra.h"
#include "window_scales.h"

namespace ocelo {

/// Rows per band for templates of `template_rows` rows. A band's tables
/// start about a template's height above its first row, so bands are at
/// least that tall; the size never depends on the thread count.
inline int scoreBandRows(int template_rows) { return std::max(32, template_rows); }

/// Calls row_body(i, scales) for every row i of the image, scales being the
/// window scales of row i for a Tr x Tc template, with the bands of rows
/// spread over the pool (row_body must only write row i's own outputs).
/// False if a spread came out negative; nothing is reported here, so the
/// caller reports after the parallel section.
template <class RowBody>
bool scoreRowsInBands(const IMGGRY& image, int template_rows, int template_cols, RowBody&& row_body) {
    const int rows = image.rows();
    const int band = scoreBandRows(template_rows);
    std::atomic<bool> sound{true};
    parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int first = b * band;
            const int end = std::min(rows, first + band);
            WindowScales windows(image, template_rows, template_cols, first);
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

}  // namespace ocelo
