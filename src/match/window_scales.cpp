#include "window_scales.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "row_loop.h"

namespace ocelo {

namespace {

// Templates of up to this many pixels have S2 * n and S * S below 2^53, so
// the sum of squared deviations is exact in double precision; larger ones
// form it in integers.
constexpr int64_t kExactInDouble = 370000;

// Window sums of both tables for every column, from their rows r0 and r1
// (t0/u0 reading 0 when r0 lies above the image): the sums over rows
// r0 + 1 ... r1 and columns j - left + 1 ... min(j + right, cols - 1). The
// columns whose window reaches past either side are done apart, so that the
// interior loop is plain additions that vectorise.
OCELO_ROW_LOOP void windowSums(const int64_t* t0, const int64_t* t1, const int64_t* u0, const int64_t* u1, int cols,
                               int left, int right, int64_t* __restrict sums, int64_t* __restrict square_sums) {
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

// 1 / (epsilon + D) from a window's S2 * n - S * S, which is exactly 0 for a
// constant window: that gets 0 times the finite reciprocal of epsilon, so
// the loops stay free of branches.
inline double scaleOf(double spread, double inverse_n) {
    const double reciprocal = 1.0 / (epsilon + std::sqrt(spread * inverse_n));
    return reciprocal * static_cast<double>(spread != 0.0);
}

// A non-negative integer below 2^52 as a double, exactly: its bits under
// the exponent of 2^52, less 2^52. Unlike the plain conversion, which has
// no packed form before AVX-512, this vectorises.
inline double smallToDouble(int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value) | 0x4330000000000000u;
    double shifted;
    std::memcpy(&shifted, &bits, sizeof shifted);
    return shifted - 0x1p52;
}

// Scales for templates of up to kExactInDouble pixels, whose S and S2 are at
// most 65025 * n, far below 2^52, and whose spreads are exact in double. A
// spread is negative exactly when its sign bit is set (x - x is +0), and
// gathering the sign bits, unlike a comparison, vectorises. False if any
// spread is negative.
OCELO_ROW_LOOP bool scalesInDouble(const int64_t* s, const int64_t* s2, int cols, int64_t n, double* scales) {
    const double nd = static_cast<double>(n);
    const double inverse_n = 1.0 / nd;
    uint64_t signs = 0;
    for (int j = 0; j < cols; ++j) {
        const double sd = smallToDouble(s[j]);
        const double spread = smallToDouble(s2[j]) * nd - sd * sd;
        uint64_t bits;
        std::memcpy(&bits, &spread, sizeof bits);
        signs |= bits;
        scales[j] = scaleOf(spread, inverse_n);
    }
    return (signs >> 63) == 0;
}

// The same for larger templates, the spreads formed in the integer type
// `Wide`: int64_t holds S * S for templates of up to 2^23 pixels, a 128-bit
// integer beyond.
template <class Wide>
bool scalesInIntegers(const int64_t* s, const int64_t* s2, int cols, int64_t n, double* scales) {
    const double inverse_n = 1.0 / static_cast<double>(n);
    bool negative = false;
    for (int j = 0; j < cols; ++j) {
        const Wide spread = static_cast<Wide>(s2[j]) * n - static_cast<Wide>(s[j]) * s[j];
        negative |= spread < 0;
        scales[j] = scaleOf(static_cast<double>(spread), inverse_n);
    }
    return !negative;
}

}  // namespace

WindowScales::WindowScales(const IMGGRY& image, int template_rows, int template_cols, int first_row)
    : image_(image),
      cols_(image.cols()),
      top_((template_rows - 1) / 2 + 1),
      bottom_(template_rows - top_),
      left_((template_cols - 1) / 2 + 1),
      right_(template_cols - left_),
      n_(static_cast<int64_t>(template_rows) * template_cols),
      slots_(static_cast<int>(std::min<int64_t>(static_cast<int64_t>(template_rows) + 1, image.rows()))),
      base_(std::max(first_row - top_, -1)),
      built_(base_ + 1),
      values_(static_cast<size_t>(slots_) * cols_),
      squares_(static_cast<size_t>(slots_) * cols_),
      zeros_(cols_, 0),
      sums_(cols_),
      square_sums_(cols_),
      scales_(cols_) {}

void WindowScales::buildThrough(int row) {
    for (; built_ <= row; ++built_) {
        const int above = built_ - 1;
        integralRow64(image_, built_, valuesRow(above), squaresRow(above), values_.data() + slotOffset(built_),
                      squares_.data() + slotOffset(built_));
    }
}

size_t WindowScales::slotOffset(int row) const { return static_cast<size_t>(row % slots_) * cols_; }
const int64_t* WindowScales::valuesRow(int row) const {
    return row > base_ ? values_.data() + slotOffset(row) : zeros_.data();
}
const int64_t* WindowScales::squaresRow(int row) const {
    return row > base_ ? squares_.data() + slotOffset(row) : zeros_.data();
}

const double* WindowScales::row(int i) {
    const double* scales = tryRow(i);
    if (!scales) erro("Erro inesperado 1", "");
    return scales;
}

const double* WindowScales::tryRow(int i) {
    const int r0 = i - top_;
    const int r1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + bottom_, image_.rows() - 1));
    buildThrough(r1);
    windowSums(valuesRow(r0), valuesRow(r1), squaresRow(r0), squaresRow(r1), cols_, left_, right_, sums_.data(),
               square_sums_.data());
    bool sound;
    if (n_ <= kExactInDouble) {
        sound = scalesInDouble(sums_.data(), square_sums_.data(), cols_, n_, scales_.data());
    } else if (n_ <= (int64_t{1} << 23)) {
        sound = scalesInIntegers<int64_t>(sums_.data(), square_sums_.data(), cols_, n_, scales_.data());
    } else {
        sound = scalesInIntegers<__int128>(sums_.data(), square_sums_.data(), cols_, n_, scales_.data());
    }
    return sound ? scales_.data() : nullptr;
}

}  // namespace ocelo
