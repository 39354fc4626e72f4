// The sub-pixel position of a peak from the values of its 3 x 3 cells.
#pragma once

namespace ocelo {

/// The vertex of the peak whose 3 x 3 cells hold `v` (v[1][1] the peak,
/// v[a][b] the cell a - 1 rows and b - 1 columns away; NaN for a cell that
/// is not searched), as offsets from the peak's cell, each in (-0.5, 0.5):
/// the least-squares quadratic surface over the nine values when it is
/// concave and its vertex lies within half a cell on both axes; otherwise
/// each axis alone (the nine values' surface along it, or the three values
/// through the peak when some cell holds no number), 0 where that axis is
/// not concave, holds no number or puts the vertex half a cell away or more.
void subpixelOffsets(const double (&v)[3][3], double& rows, double& cols);

}  // namespace ocelo
