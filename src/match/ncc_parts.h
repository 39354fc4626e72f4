// The pieces that the single- and multi-template cross-correlations share:
// normalised template weights, the per-window scale from the summed-area
// tables, and the score formula.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vimbra/vimbra.h"

namespace ocelo {

/// Zero-mean, unit-norm weights of a template, element by element in its own
/// order. In mask mode pixels of value 0 get weight 0 and stay out of the
/// mean. A template of norm 0 gives weights that are not numbers.
IMGFLT templateWeights(const IMGGRY& templ, bool mask);

/// The score of a numerator N over its window: (epsilon + N) / (epsilon + D),
/// given as `scale` = 1 / (epsilon + D); a scale of 0 marks a window of
/// constant value, which scores 0 unless N is not a number.
inline float nccScore(float numerator, double scale) {
    if (scale == 0.0) return std::isnan(numerator) ? numerator : 0.0f;
    return static_cast<float>((epsilon + numerator) * scale);
}

namespace detail {

// The window sums S and S2 are exact integers. The sum of squared deviations
// is (S2 * n - S * S) / n, formed exactly in integers before the one
// division; `Wide` holds S * S (int64_t for templates of up to 2^23 pixels,
// a 128-bit integer beyond).
template <class Wide, class Visit>
bool visitWindowScales(const MATRIZ<int64_t>& values, const MATRIZ<int64_t>& squares, int template_rows,
                       int template_cols, Visit&& visit) {
    const int rows = values.rows();
    const int cols = values.cols();
    const int top = (template_rows - 1) / 2 + 1;
    const int bottom = template_rows - top;
    const int left = (template_cols - 1) / 2 + 1;
    const int right = template_cols - left;
    const Wide n = static_cast<Wide>(template_rows) * template_cols;
    const double inverse_n = 1.0 / (static_cast<double>(template_rows) * template_cols);

    // Column bounds of every window, read by the table rule: a bound left of
    // the image reads 0 (marked -1), one right of it the last column.
    std::vector<int> first(cols), last(cols);
    for (int j = 0; j < cols; ++j) {
        first[j] = j - left >= 0 ? j - left : -1;
        last[j] = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(j) + right, cols - 1));
    }
    const std::vector<int64_t> zeros(cols, 0);

    for (int i = 0; i < rows; ++i) {
        const int r0 = i - top;
        const int r1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + bottom, rows - 1));
        const int64_t* v0 = r0 >= 0 ? values.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* q0 = r0 >= 0 ? squares.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* v1 = values.data() + static_cast<size_t>(r1) * cols;
        const int64_t* q1 = squares.data() + static_cast<size_t>(r1) * cols;
        const size_t row_start = static_cast<size_t>(i) * cols;
        for (int j = 0; j < cols; ++j) {
            const int c0 = first[j];
            const int c1 = last[j];
            const int64_t s = v1[c1] - v0[c1] - (c0 >= 0 ? v1[c0] - v0[c0] : 0);
            const int64_t s2 = q1[c1] - q0[c1] - (c0 >= 0 ? q1[c0] - q0[c0] : 0);
            const Wide spread = static_cast<Wide>(s2) * n - static_cast<Wide>(s) * s;
            if (spread < 0) {
                erro("Erro inesperado 1", "");
                return false;
            }
            const double scale =
                spread == 0 ? 0.0 : 1.0 / (epsilon + std::sqrt(static_cast<double>(spread) * inverse_n));
            visit(row_start + j, scale);
        }
    }
    return true;
}

}  // namespace detail

/// Calls visit(p, scale) for every pixel p (row-major) of the image with the
/// scale of nccScore for the window of a Tr x Tc template over it: the
/// template's pixel ((Tr - 1) / 2, (Tc - 1) / 2) over p, pixels outside the
/// image counting as 0. Window sums come from exact 64-bit tables, four
/// reads per table. False after a report.
template <class Visit>
bool visitWindowScales(const IMGGRY& image, int template_rows, int template_cols, Visit&& visit) {
    if (image.rows() == 0 || image.cols() == 0) return true;
    const MATRIZ<int64_t> values = integral64(image);
    const MATRIZ<int64_t> squares = integral2_64(image);
    const int64_t n = static_cast<int64_t>(template_rows) * template_cols;
    if (n <= (int64_t{1} << 23)) {
        return detail::visitWindowScales<int64_t>(values, squares, template_rows, template_cols, visit);
    }
    return detail::visitWindowScales<__int128>(values, squares, template_rows, template_cols, visit);
}

}  // namespace ocelo
