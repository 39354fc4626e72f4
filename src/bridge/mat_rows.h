// Row access to CvMat data through its step, and the element-type test that
// the matrix conversions share.
#pragma once

#include <opencv2/core/core_c.h>

#include <cstddef>
#include <cstdint>

namespace ocelo {

inline uint8_t* matRow(CvMat* matrix, int i) { return matrix->data.ptr + static_cast<size_t>(i) * matrix->step; }
inline const uint8_t* matRow(const CvMat* matrix, int i) {
    return matrix->data.ptr + static_cast<size_t>(i) * matrix->step;
}

/// A matrix of element type `type` whose rows can be read: a header with
/// data (or no elements) and a step that holds a whole row.
inline bool isMatOf(const CvMat* matrix, int type) {
    if (!matrix || CV_MAT_TYPE(matrix->type) != type || matrix->rows < 0 || matrix->cols < 0) return false;
    if (matrix->rows == 0 || matrix->cols == 0) return true;
    const long long row_bytes = static_cast<long long>(matrix->cols) * CV_ELEM_SIZE(type);
    return matrix->data.ptr != nullptr && (matrix->rows == 1 || matrix->step >= row_bytes);
}

}  // namespace ocelo
