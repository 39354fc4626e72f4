/*
 * Gives, for each column of an output row, one over the root of the summed squared deviations from
 * the mean in the template-sized window placed there; cells outside the image count as 0, and a
 * flat window gives 0. Values are held as integer levels on a grid. As row() moves down, image
 * rows enter and leave per-column sums, running sums along the row turn these into window sums by
 * one subtraction, and the scales follow from those. Rows must be asked for in ascending order,
 * within the range given to the constructor.
 */
#include "level_window_scales.h"

#include <algorithm>
#include <cmath>

namespace ocelo {

namespace {

// A 128-bit integer as a double, from its two halves (the library call that
// converts it is several times slower): at most two roundings, relative
// 2^-52.
inline double wideToDouble(__int128 x) {
    const auto low = static_cast<uint64_t>(x);
    const auto high = static_cast<int64_t>(x >> 64);
    return static_cast<double>(high) * 0x1p64 + static_cast<double>(low);
}

}  // namespace

// Slots are needed only for rows that leave again, whose levels must be subtracted; rows from the
// last window's top on never leave. In a tall image, 5 template rows and output rows 10 to 12
// (end_row 13) give anchor 2, first row in 8 and last window top 10: two slots, for rows 8 and 9.
int LevelWindowScales::levelSlots(int image_rows, int template_rows, int first_row, int end_row) {
    const int anchor = (template_rows - 1) / 2;
    const int first_in = std::max(0, first_row - anchor);
    const int kept_end = std::max(first_in, end_row - 1 - anchor);
    return std::max(1, std::min({template_rows, image_rows, kept_end - first_in}));
}

// last_in_ starts one below first_in_, meaning that no row is in the sums yet. Members initialise
// in declaration order, so those read here must be declared before those computed from them.
LevelWindowScales::LevelWindowScales(const IMGFLT& image, const ValueGrid& grid, int template_rows,
                                     int template_cols, int first_row, int end_row)
    : image_(image),
      grid_(grid),
      placement_(image.rows(), image.cols(), template_rows, template_cols),
      rows_(image.rows()),
      cols_(image.cols()),
      template_rows_(template_rows),
      template_cols_(template_cols),
      n_(static_cast<int64_t>(template_rows) * template_cols),
      slots_(levelSlots(image.rows(), template_rows, first_row, end_row)),
      first_in_(std::max(0, first_row - placement_.anchorRow())),
      last_in_(first_in_ - 1),
      kept_end_(std::max(first_in_, end_row - 1 - placement_.anchorRow())),
      levels_(static_cast<size_t>(slots_) * cols_),
      column_sums_(cols_, int64_t{0}),
      column_square_sums_(cols_, WideUnsigned{0}),
      along_(static_cast<size_t>(cols_) + 1),
      square_along_(static_cast<size_t>(cols_) + 1),
      scales_(cols_) {}

void LevelWindowScales::enter(int r) {
    const float* values = image_.row(r);
    // These rows stay in the sums to the end, so their levels are not stored and leave() must not
    // be called for them.
    if (r >= kept_end_) {
        for (int c = 0; c < cols_; ++c) {
            const int64_t k = levelOf(values[c], grid_);
            column_sums_[c] += k;
            column_square_sums_[c] += static_cast<WideUnsigned>(static_cast<Wide>(k) * k);
        }
        return;
    }
    int64_t* levels = levels_.data() + static_cast<size_t>(r % slots_) * cols_;
    for (int c = 0; c < cols_; ++c) {
        const int64_t k = levelOf(values[c], grid_);
        levels[c] = k;
        column_sums_[c] += k;
        column_square_sums_[c] += static_cast<WideUnsigned>(static_cast<Wide>(k) * k);
    }
}

void LevelWindowScales::leave(int r) {
    const int64_t* levels = levels_.data() + static_cast<size_t>(r % slots_) * cols_;
    for (int c = 0; c < cols_; ++c) {
        const int64_t k = levels[c];
        column_sums_[c] -= k;
        column_square_sums_[c] -= static_cast<WideUnsigned>(static_cast<Wide>(k) * k);
    }
}

void LevelWindowScales::windowSums() {
    along_[0] = 0;
    square_along_[0] = 0;
    for (int c = 0; c < cols_; ++c) {
        // The unsigned running sums may wrap; the difference of two is still right as long as the
        // window's own sum fits.
        along_[c + 1] = along_[c] + static_cast<uint64_t>(column_sums_[c]);
        square_along_[c + 1] = square_along_[c] + column_square_sums_[c];
    }
}

void LevelWindowScales::wholeWindowScales(int first, int end) {
    const Wide n = n_;
    const double nd = static_cast<double>(n_);
    const int offset = placement_.anchorCol();
    for (int j = first; j < end; ++j) {
        const int c0 = j - offset;
        const auto s = static_cast<int64_t>(along_[c0 + template_cols_] - along_[c0]);
        const auto s2 = static_cast<Wide>(square_along_[c0 + template_cols_] - square_along_[c0]);
        const Wide spread = s2 * n - static_cast<Wide>(s) * s;
        // `spread` is n times the summed squared deviations: levels 1, 2, 3, 4 give 4 * 30 - 10 *
        // 10 = 20, so the root is sqrt(4 / 20) = 1 / sqrt(5).
        scales_[j] = spread == 0 ? 0.0 : grid_.inverse_quantum * std::sqrt(nd / wideToDouble(spread));
    }
}

void LevelWindowScales::edgeWindowScales(int i, int first, int end) {
    const int rows_inside = placement_.rowsInside(i).count();
    const double nd = static_cast<double>(n_);
    const double reference_steps = grid_.reference * grid_.inverse_quantum;
    for (int j = first; j < end; ++j) {
        const int c0 = std::max(0, j - placement_.anchorCol());
        const int c1 = std::min(cols_ - 1, j - placement_.anchorCol() + template_cols_ - 1);
        const auto s = static_cast<int64_t>(along_[c1 + 1] - along_[c0]);
        const auto s2 = static_cast<Wide>(square_along_[c1 + 1] - square_along_[c0]);
        const int64_t inside = static_cast<int64_t>(rows_inside) * (c1 - c0 + 1);
        const int64_t outside = n_ - inside;
        const Wide inner = s2 * inside - static_cast<Wide>(s) * s;
        // The inside values' sum over q, and whether it is exactly 0 (only
        // then can a window reaching outside be of one value, 0).
        double zero_sum;
        bool zero_inside;
        if (grid_.zero_on_grid) {
            const Wide z = static_cast<Wide>(s) - static_cast<Wide>(grid_.zero_level) * inside;
            zero_sum = wideToDouble(z);
            zero_inside = z == 0;
        } else {
            zero_sum = static_cast<double>(s) + reference_steps * static_cast<double>(inside);
            zero_inside = false;
        }
        const double insided = static_cast<double>(inside);
        // The deviations about the inside mean, plus what the gap between that mean and the
        // outside zeros adds. Inside values 1 and 3 with two cells outside give 4 / 2 + 2 * 4 * 4
        // / (4 * 2) = 6, as 1, 3, 0, 0 do about their mean 1.
        const double spread = wideToDouble(inner) / insided +
                              static_cast<double>(outside) * zero_sum * zero_sum / (nd * insided);
        const bool flat = inner == 0 && (outside == 0 || zero_inside);
        scales_[j] = flat ? 0.0 : grid_.inverse_quantum / std::sqrt(spread);
    }
}

// The pointer returned is to scales_, which the next call overwrites.
const double* LevelWindowScales::row(int i) {
    const int want_first = std::max(0, i - placement_.anchorRow());
    const int want_last = std::min(rows_ - 1, i - placement_.anchorRow() + template_rows_ - 1);
    // Leave before entering: a row that enters takes the slot of the one
    // that left.
    for (; first_in_ < want_first; ++first_in_) {
        if (first_in_ <= last_in_) leave(first_in_);
    }
    // After a jump past all the rows held, the rows skipped are neither entered nor subtracted.
    if (last_in_ < first_in_ - 1) last_in_ = first_in_ - 1;
    while (last_in_ < want_last) enter(++last_in_);
    windowSums();
    if (placement_.wholeRows(i)) {
        const int first = placement_.firstWholeColumn(), end = placement_.endWholeColumns();
        edgeWindowScales(i, 0, first);
        wholeWindowScales(first, end);
        edgeWindowScales(i, end, cols_);
    } else {
        edgeWindowScales(i, 0, cols_);
    }
    return scales_.data();
}

}  // namespace ocelo
