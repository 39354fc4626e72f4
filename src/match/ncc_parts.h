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

// Templates of up to this many pixels have S2 * n and S * S below 2^53, so
// the sum of squared deviations is exact in double precision; larger ones
// form it in integers.
constexpr int64_t kExactInDouble = 370000;

// Window sums of both tables for every column, from their rows r0 and r1
// (t0/u0 reading 0 when r0 lies above the image): the sums over rows
// r0 + 1 ... r1 and columns j - left + 1 ... min(j + right, cols - 1). The
// columns whose window reaches past either side are done apart, so that the
// interior loop is plain additions the compiler can vectorise.
inline void windowSums(const int64_t* t0, const int64_t* t1, const int64_t* u0, const int64_t* u1, int cols,
                       int left, int right, int64_t* sums, int64_t* square_sums) {
    auto edge = [&](const int64_t* a0, const int64_t* a1, int j) {
        const int c1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(j) + right, cols - 1));
        const int c0 = j - left;
        return a1[c1] - a0[c1] - (c0 >= 0 ? a1[c0] - a0[c0] : 0);
    };
    const int interior_begin = std::min(left, cols);
    const int interior_end = std::max(interior_begin, cols - right);
    for (int j = 0; j < interior_begin; ++j) {
        sums[j] = edge(t0, t1, j);
        square_sums[j] = edge(u0, u1, j);
    }
    for (int j = interior_begin; j < interior_end; ++j) {
        sums[j] = t1[j + right] - t0[j + right] - t1[j - left] + t0[j - left];
        square_sums[j] = u1[j + right] - u0[j + right] - u1[j - left] + u0[j - left];
    }
    for (int j = interior_end; j < cols; ++j) {
        sums[j] = edge(t0, t1, j);
        square_sums[j] = edge(u0, u1, j);
    }
}

// The sums of squared deviations times n, S2 * n - S * S, exactly; false if
// any is negative (impossible for exact sums).
template <class Wide>
bool spreadsOf(const int64_t* s, const int64_t* s2, int cols, int64_t n, double* spreads) {
    bool negative = false;
    if (n <= kExactInDouble) {
        const double nd = static_cast<double>(n);
        for (int j = 0; j < cols; ++j) {
            const double sd = static_cast<double>(s[j]);
            const double spread = static_cast<double>(s2[j]) * nd - sd * sd;
            negative |= spread < 0.0;
            spreads[j] = spread;
        }
    } else {
        for (int j = 0; j < cols; ++j) {
            const Wide spread = static_cast<Wide>(s2[j]) * n - static_cast<Wide>(s[j]) * s[j];
            negative |= spread < 0;
            spreads[j] = static_cast<double>(spread);
        }
    }
    return !negative;
}

// `Wide` holds S * S beyond the double-exact range: int64_t for templates of
// up to 2^23 pixels, a 128-bit integer beyond.
template <class Wide, class VisitRow>
bool visitWindowScales(const MATRIZ<int64_t>& values, const MATRIZ<int64_t>& squares, int template_rows,
                       int template_cols, VisitRow&& visit_row) {
    const int rows = values.rows();
    const int cols = values.cols();
    const int top = (template_rows - 1) / 2 + 1;
    const int bottom = template_rows - top;
    const int left = (template_cols - 1) / 2 + 1;
    const int right = template_cols - left;
    const int64_t n = static_cast<int64_t>(template_rows) * template_cols;
    const double inverse_n = 1.0 / static_cast<double>(n);

    const std::vector<int64_t> zeros(cols, 0);
    std::vector<int64_t> s(cols), s2(cols);
    std::vector<double> spreads(cols), scales(cols);
    for (int i = 0; i < rows; ++i) {
        const int r0 = i - top;
        const int r1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + bottom, rows - 1));
        const size_t row0 = static_cast<size_t>(r0) * cols;
        const size_t row1 = static_cast<size_t>(r1) * cols;
        windowSums(r0 >= 0 ? values.data() + row0 : zeros.data(), values.data() + row1,
                   r0 >= 0 ? squares.data() + row0 : zeros.data(), squares.data() + row1, cols, left, right, s.data(),
                   s2.data());
        if (!spreadsOf<Wide>(s.data(), s2.data(), cols, n, spreads.data())) {
            erro("Erro inesperado 1", "");
            return false;
        }
        // Branch-free, so that it vectorises: a constant window (spread 0)
        // gets the finite reciprocal of epsilon times 0.
        const double eps = epsilon;
        const double* spread = spreads.data();
        double* scale = scales.data();
        for (int j = 0; j < cols; ++j) {
            const double reciprocal = 1.0 / (eps + std::sqrt(spread[j] * inverse_n));
            scale[j] = reciprocal * static_cast<double>(spread[j] != 0.0);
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
