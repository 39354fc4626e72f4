// The per-window scale of the float cross-correlations, 1 / D, from exact
// integer window sums of the image's levels (value_grid.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include "bridge/block_store.h"
#include "template_placement.h"
#include "value_grid.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// The scales 1 / D of every window of a Tr x Tc template over a float
/// image, one row at a time, rows in order from `first_row`; D is the root
/// of the window's sum of squared deviations from its mean, pixels outside
/// the image counting as 0 and n staying Tr * Tc. A window of constant value
/// gets the scale 0.
///
/// Each row's window sums come from column sums over the window's rows,
/// kept from row to row by adding the row that enters and taking away the
/// row that leaves, all in integers: exact, so bands of rows scored apart
/// give the very values of one pass. Inside the image,
///     D^2 = q^2 (n S2 - S^2) / n
/// with S and S2 the sums of the levels and of their squares. A window
/// reaching past the edges has n_in pixels inside and n_out = n - n_in
/// outside, of value 0 where the image's lie at c + q k:
///     D^2 = q^2 [(n_in S2 - S^2) / n_in + n_out Z^2 / (n n_in)],
/// Z = S - n_in zero_level being the inside values' sum over q: two terms
/// that are never negative, so no difference of large numbers loses the
/// spread, whatever the reference value.
class LevelWindowScales {
public:
    /// For rows first_row ... end_row - 1, in order.
    LevelWindowScales(const IMGFLT& image, const ValueGrid& grid, int template_rows, int template_cols,
                      int first_row, int end_row);

    /// The rows of levels that an object for rows first_row ... end_row - 1
    /// keeps (8 bytes a column each), for the memory estimates: a row's
    /// levels are kept only while it may still leave the window within the
    /// band, at most Tr rows at once.
    static int levelSlots(int image_rows, int template_rows, int first_row, int end_row);

    /// The scales of row i, valid until the next call; rows in order.
    const double* row(int i);

    /// The same, for the band driver (score_bands.h); never null, since
    /// integer spreads are never negative.
    const double* tryRow(int i) { return row(i); }

private:
    using Wide = __int128;
    using WideUnsigned = unsigned __int128;

    void enter(int r);
    void leave(int r);
    void windowSums();
    void wholeWindowScales(int first, int end);
    void edgeWindowScales(int i, int first, int end);

    const IMGFLT& image_;
    const ValueGrid grid_;
    const TemplatePlacement placement_;
    const int rows_, cols_;
    const int template_rows_, template_cols_;
    const int64_t n_;
    const int slots_;
    // The image rows whose levels the column sums hold: first_in_ ... last_in_.
    int first_in_, last_in_;
    // Rows from here on never leave the window within the band: their
    // levels are added to the column sums and not kept.
    const int kept_end_;
    // From the store: a call makes one set per band, and bands run one
    // after another on every worker.
    StoreArray<int64_t> levels_;
    StoreArray<int64_t> column_sums_;
    StoreArray<WideUnsigned> column_square_sums_;
    // Sums along the row of the column sums, wrapping: a window's sum, their
    // difference, is exact whenever it fits, as it always does.
    StoreArray<uint64_t> along_;
    StoreArray<WideUnsigned> square_along_;
    StoreArray<double> scales_;
};

}  // namespace ocelo
