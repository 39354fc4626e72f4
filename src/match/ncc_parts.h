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
// a 128-bit integer beyond). Each row is done in two passes: the integer
// sums, then the square roots and reciprocals, which the compiler can
// vectorise.
template <class Wide, class VisitRow>
bool visitWindowScales(const MATRIZ<int64_t>& values, const MATRIZ<int64_t>& squares, int template_rows,
                       int template_cols, VisitRow&& visit_row) {
    const int rows = values.rows();
    const int cols = values.cols();
    const int top = (template_rows - 1) / 2 + 1;
    const int bottom = template_rows - top;
    const int left = (template_cols - 1) / 2 + 1;
    const int right = template_cols - left;
    const Wide n = static_cast<Wide>(template_rows) * template_cols;
    const double inverse_n = 1.0 / (static_cast<double>(template_rows) * template_cols);

    // Column bounds of every window, read by the table rule: the last column
    // for a bound right of the image; a bound left of it reads 0, which the
    // first `first_inside` columns handle apart.
    std::vector<int> last(cols);
    for (int j = 0; j < cols; ++j) last[j] = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(j) + right, cols - 1));
    const int first_inside = std::min(left, cols);
    const std::vector<int64_t> zeros(cols, 0);
    std::vector<double> spreads(cols), scales(cols);

    for (int i = 0; i < rows; ++i) {
        const int r0 = i - top;
        const int r1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + bottom, rows - 1));
        const int64_t* v0 = r0 >= 0 ? values.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* q0 = r0 >= 0 ? squares.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* v1 = values.data() + static_cast<size_t>(r1) * cols;
        const int64_t* q1 = squares.data() + static_cast<size_t>(r1) * cols;
        bool negative = false;
        auto spreadOf = [&](int64_t s, int64_t s2) {
            const Wide spread = static_cast<Wide>(s2) * n - static_cast<Wide>(s) * s;
            negative |= spread < 0;
            return static_cast<double>(spread);
        };
        for (int j = 0; j < first_inside; ++j) {
            const int c1 = last[j];
            spreads[j] = spreadOf(v1[c1] - v0[c1], q1[c1] - q0[c1]);
        }
        for (int j = first_inside; j < cols; ++j) {
            const int c0 = j - left;
            const int c1 = last[j];
            spreads[j] = spreadOf(v1[c1] - v0[c1] - v1[c0] + v0[c0], q1[c1] - q0[c1] - q1[c0] + q0[c0]);
        }
        if (negative) {
            erro("Erro inesperado 1", "");
            return false;
        }
        for (int j = 0; j < cols; ++j) {
            const double root = std::sqrt(spreads[j] * inverse_n);
            scales[j] = spreads[j] == 0.0 ? 0.0 : 1.0 / (epsilon + root);
        }
        visit_row(static_cast<size_t>(i) * cols, scales.data(), cols);
    }
    return true;
}

}  // namespace detail

/// Calls visit_row(start, scales, count) for every row of the image: the
/// scales of nccScore for the pixels start ... start + count - 1 (row-major),
/// each for the window of a Tr x Tc template over the pixel: the
/// template's pixel ((Tr - 1) / 2, (Tc - 1) / 2) over p, pixels outside the
/// image counting as 0. Window sums come from exact 64-bit tables, four
/// reads per table. False after a report.
template <class VisitRow>
bool visitWindowScales(const IMGGRY& image, int template_rows, int template_cols, VisitRow&& visit_row) {
    if (image.rows() == 0 || image.cols() == 0) return true;
    const MATRIZ<int64_t> values = integral64(image);
    const MATRIZ<int64_t> squares = integral2_64(image);
    const int64_t n = static_cast<int64_t>(template_rows) * template_cols;
    if (n <= (int64_t{1} << 23)) {
        return detail::visitWindowScales<int64_t>(values, squares, template_rows, template_cols, visit_row);
    }
    return detail::visitWindowScales<__int128>(values, squares, template_rows, template_cols, visit_row);
}

}  // namespace ocelo
