#include "window_scales.h"

#include <algorithm>

#include "row_loop.h"
#include "window_spread.h"

namespace ocelo {

namespace {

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

// Rows per band when the band is short enough for slots of its own (2 B
// rows read and two taking turns, fewer than a ring's Tr + 1), else 0.
int shortBand(int image_rows, int template_rows, int band_rows) {
    const int64_t ring = std::min<int64_t>(static_cast<int64_t>(template_rows) + 1, image_rows);
    return 2 * static_cast<int64_t>(band_rows) + 2 < ring ? band_rows : 0;
}

}  // namespace

int WindowScales::tableSlots(int image_rows, int template_rows, int band_rows) {
    const int band = shortBand(image_rows, template_rows, band_rows);
    if (band > 0) return 2 * band + 2;
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(template_rows) + 1, image_rows));
}

WindowScales::WindowScales(const IMGGRY& image, int template_rows, int template_cols, int first_row, int end_row)
    : image_(image),
      cols_(image.cols()),
      top_((template_rows - 1) / 2 + 1),
      bottom_(template_rows - top_),
      left_((template_cols - 1) / 2 + 1),
      right_(template_cols - left_),
      n_(static_cast<int64_t>(template_rows) * template_cols),
      short_band_(shortBand(image.rows(), template_rows, (end_row < 0 ? image.rows() : end_row) - first_row)),
      low_first_(first_row - top_),
      high_first_(first_row + bottom_),
      slots_(tableSlots(image.rows(), template_rows, (end_row < 0 ? image.rows() : end_row) - first_row)),
      base_(std::max(first_row - top_, -1)),
      built_(base_ + 1),
      values_(static_cast<size_t>(slots_) * cols_),
      squares_(static_cast<size_t>(slots_) * cols_),
      zeros_(cols_, int64_t{0}),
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

size_t WindowScales::slotOffset(int row) const {
    if (short_band_ == 0) return static_cast<size_t>(row % slots_) * cols_;
    // Rows above the band's first r0 read as zeros and take no slot; the
    // last image row, when r1 stops there, is the last row built, so a
    // slot taking turns keeps it.
    int slot;
    if (row < low_first_ + short_band_)
        slot = row - low_first_;
    else if (row >= high_first_)
        slot = short_band_ + (row - high_first_);
    else
        slot = 2 * short_band_ + (row & 1);
    return static_cast<size_t>(slot) * cols_;
}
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
    return windowScalesFromSums(sums_.data(), square_sums_.data(), cols_, n_, scales_.data()) ? scales_.data()
                                                                                             : nullptr;
}

}  // namespace ocelo
