// Mechanics shared by the frequency-domain operations: the window that a
// mode letter cuts out of the full convolution, placing an operand in a
// transform buffer, and copying a window out of one.
#pragma once

#include <opencv2/core/core_c.h>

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
/// least `rows` × `cols` elements.
CvMat* createTransformBuffer(int rows, int cols, int type);

/// Places `operand` at the buffer's top-left corner, zeroes the strip to its
/// right within its rows, and transforms the buffer forward in place. The rows
/// below the operand are never written: the transform is told that only the
/// operand's rows are non-zero.
void forwardTransform(const CvMat* operand, CvMat* buffer);

/// Copies the window at (x, y) of `buffer`, of `result`'s size, into `result`.
void copyWindow(const CvMat* buffer, int x, int y, CvMat* result);

}  // namespace ocelo
