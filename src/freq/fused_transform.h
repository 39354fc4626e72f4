// Transforms fused with the work on either side of them, so that a large
// buffer is streamed through memory fewer times: the placement of an
// operand with the forward row pass (each band of rows written right before
// its transforms, while it is in cache), and the forward column pass, the
// product of spectra and the inverse column pass in one pass over blocks of
// columns. Same layouts and values (within float rounding) as placing, then
// forwardDft, multiplySpectra and inverseDft.
#pragma once

#include <functional>
#include <opencv2/core/core_c.h>

namespace ocelo {

/// Forward transform of a buffer (the types of forwardDft) whose first
/// `rows` rows `fill(first, end)` writes (the operand at the left, the
/// strip to its right zeroed; 0 or rows >= M: every row); the rows below
/// count as zero and are never read nor written, except in a one-column
/// buffer, which gets them cleared. `fill` is called once for each of
/// disjoint bands that together cover the rows, possibly at once from
/// several threads. The bands depend on the buffer's size only.
void forwardDftOfFilled(CvMat* buffer, int rows, const std::function<void(int, int)>& fill);

/// buffer <- the inverse transform (scaled by 1 / (M * N)) of the product of
/// `spectrum` (a 2-D spectrum of the buffer's shape and type) and the
/// forward transform of the buffer filled as forwardDftOfFilled fills it;
/// only rows first_row ... end_row - 1 of the result are sure to be
/// computed (end_row 0: to the last row), the rest is left undefined. Those
/// rows hold the same bits as after forwardDftOfFilled,
/// multiplySpectra(buffer, spectrum, buffer) and inverseDft.
void correlateFilled(CvMat* buffer, int rows, const std::function<void(int, int)>& fill, const CvMat* spectrum,
                     int first_row, int end_row);

/// The same two as they run above the size where the transform splits,
/// whatever the buffer's size: what the tests check at every size.
void forwardDftOfFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill);
void correlateFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill,
                             const CvMat* spectrum, int first_row, int end_row);

}  // namespace ocelo
