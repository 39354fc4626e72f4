// Mechanics shared by the frequency-domain operations: the window that a
// mode letter cuts out of the full convolution, placing an operand in a
// transform buffer, and copying a window out of one.
#pragma once

#include <opencv2/core/core_c.h>

#include "bridge/store_mat.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// The part of the full linear convolution that an operation returns: its
/// size and its origin (column x, row y) in the full result.
struct ConvWindow {
    int rows;
    int cols;
    int x;
    int y;
};

/// The window of mode 'f', 's' or 'v' (the matrix rule: |A - B| + 1 per
/// dimension from min(A, B) - 1) for operands of ar × ac and br × bc.
/// False for any other letter.
bool modeWindow(char mode, int ar, int ac, int br, int bc, ConvWindow& window);

/// True for both CV_32FC1 or both CV_32FC2 operands that have data.
bool sameFloatType(const CvMat* a, const CvMat* b);

/// True when either operand has no rows or no columns.
bool anyEmpty(const CvMat* a, const CvMat* b);

/// New M × N buffer of `type`, M and N the optimal transform sizes for at
/// least `rows` × `cols` elements, from the store of work blocks.
StoreMat createTransformBuffer(int rows, int cols, int type);

/// Places `operand` at the buffer's top-left corner, zeroes the strip to its
/// right within its rows, and transforms the buffer forward in place (the
/// placement fused with the row pass, forwardDftOfFilled). The rows below
/// the operand are not written: the transform is told that only the
/// operand's rows are non-zero (a one-column buffer, where OpenCV takes no
/// such hint, has them cleared).
void forwardTransform(const CvMat* operand, CvMat* buffer);

/// The same for a grey image, placed as floats of its values.
void forwardTransform(const IMGGRY& operand, CvMat* buffer);

/// buffer <- the inverse transform of the product of `spectrum` and the
/// transform of `operand` placed as forwardTransform places it (the
/// forward column pass, the product and the inverse column pass fused,
/// correlateFilled); only rows first_row ... end_row - 1 are sure to be
/// computed.
void correlateTransform(const CvMat* operand, const CvMat* spectrum, CvMat* buffer, int first_row, int end_row);
void correlateTransform(const IMGGRY& operand, const CvMat* spectrum, CvMat* buffer, int first_row, int end_row);

/// Copies the window at (x, y) of `buffer`, of `result`'s size, into `result`.
void copyWindow(const CvMat* buffer, int x, int y, CvMat* result);

/// The checks of the full-transform convolution, in their order: element
/// types, mode letter, operands with elements. Reports the first that fails
/// and returns false; otherwise sets `window`.
bool checkConvOperands(const CvMat* a, const CvMat* b, char mode, ConvWindow& window);

/// The checks of the valid-region convolution, in their order: A at least
/// as large as B, element types, operands with elements.
bool checkValidOperands(const CvMat* a, const CvMat* b);

/// `result` (the window's size, A's type) <- the window of A * B, with
/// transforms of the full convolution's optimal size.
void convolveFull(const CvMat* a, const CvMat* b, const ConvWindow& window, CvMat* result);

/// The same with a grey image as A (its values as floats) and B CV_32FC1,
/// leaving the result in the transform buffer, which is returned: the
/// window lies at (window.x, window.y) there, for a caller that reads it in
/// place rather than copying it out.
StoreMat convolveFullInPlace(const IMGGRY& a, const CvMat* b, const ConvWindow& window);

/// `result` ((Ar - Br + 1) x (Ac - Bc + 1), A's type) <- the valid part of
/// A * B, with transforms of A's optimal size.
void convolveValid(const CvMat* a, const CvMat* b, CvMat* result);

}  // namespace ocelo
