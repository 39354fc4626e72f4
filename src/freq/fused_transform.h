// The forward transform fused with the placement of its operand: each band
// of rows is written right before the row pass transforms it, while it is
// in cache, so that a large buffer is streamed through memory once less
// than by placing it whole and transforming after. Same layouts and values
// (within float rounding) as placing, then forwardDft.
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

/// The same as it runs above the size where the transform splits, whatever
/// the buffer's size: what the tests check at every size.
void forwardDftOfFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill);

}  // namespace ocelo
