// The per-window scale of the cross-correlation score, 1 / (epsilon + D),
// from exact window sums of the image's values and squared values.
#pragma once

#include <cstddef>
#include <cstdint>
#include "bridge/block_store.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// The scales of every window of a Tr x Tc template over an image, one image
/// row at a time, rows in order. Each pixel's window has the template's
/// pixel ((Tr - 1) / 2, (Tc - 1) / 2) over the pixel; pixels outside the
/// image count as 0 and n stays Tr * Tc. The window sums come from exact
/// 64-bit summed-area tables, four reads per table; a window of constant
/// value gets the scale 0. The image must have pixels.
///
/// The tables may start at any row: they then hold sums from their first
/// row down, and the window sums, differences of table rows, are the same
/// exact integers. So bands of rows can be scored apart, each with its own
/// object, with the very values of one pass over the whole image.
class WindowScales {
public:
    /// For rows first_row, first_row + 1, ... up to end_row - 1
    /// (0 <= first_row < end_row <= the image's rows; -1: to the last row).
    WindowScales(const IMGGRY& image, int template_rows, int template_cols, int first_row = 0, int end_row = -1);

    /// The table rows that an object for `band_rows` rows keeps, of 64-bit
    /// sums of values and of squares, for the memory estimates.
    static int tableSlots(int image_rows, int template_rows, int band_rows);

    /// The scales of row i, valid until the next call; i must be first_row
    /// at the first call and then the row after the previous call's. Null
    /// after "Erro inesperado 1" (a negative spread, which exact sums never
    /// give) has been reported.
    const double* row(int i);

    /// As row, but reporting nothing: for callers in a parallel section,
    /// which report after it.
    const double* tryRow(int i);

private:
    // Builds the table rows up to `row`. In a band of B rows at least half
    // a template tall, row r lives in slot r mod K: a window spans rows
    // r0 + 1 ... r1 with r1 - r0 <= Tr, so K = Tr + 1 slots (or the image's
    // rows, if fewer) keep every row still read, and the band stays in
    // cache where whole tables would not. A shorter band reads only B rows
    // as r0 and B as r1, the rows between serving only to build the next:
    // those 2 B rows keep slots of their own, and the rows between take
    // turns in two more.
    void buildThrough(int row);
    size_t slotOffset(int row) const;
    const int64_t* valuesRow(int row) const;
    const int64_t* squaresRow(int row) const;

    const IMGGRY& image_;
    const int cols_;
    const int top_, bottom_, left_, right_;
    const int64_t n_;
    // Rows per band, 0 for a band kept in a ring; the first rows read as
    // r0 and as r1.
    const int short_band_;
    const int low_first_, high_first_;
    const int slots_;
    // The table row that reads as zeros: the row above the first window's
    // rows, or -1, above the image.
    const int base_;
    int built_;
    // From the store: a call makes one set per band, and bands run one
    // after another on every worker.
    StoreArray<int64_t> values_, squares_;
    StoreArray<int64_t> zeros_;
    StoreArray<int64_t> sums_, square_sums_;
    StoreArray<double> scales_;
};

}  // namespace ocelo
