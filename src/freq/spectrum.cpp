/*
 * Convolves two matrices, or a grey image and a matrix, by multiplying their spectra. The check
 * functions report bad operands and must run first, because the convolutions test nothing
 * themselves. Each operand is then placed in a zero-padded work buffer and transformed, the two
 * spectra are multiplied bin by bin, and the product is transformed back in A's buffer. The
 * requested window is finally copied out of that buffer, or the buffer itself is handed to the
 * caller.
 */
#include "spectrum.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "bridge/mat_rows.h"
#include "fused_transform.h"
#include "transform.h"

namespace ocelo {

// The braces fill rows, cols, x, y, so the column origin comes before the row origin. For a 5 x 5
// A and a 3 x 3 B the full result is 7 x 7: 'f' takes all of it, 's' takes 5 x 5 from (1, 1) and
// 'v' takes 3 x 3 from (2, 2). An unknown letter leaves `window` untouched.
bool modeWindow(char mode, int ar, int ac, int br, int bc, ConvWindow& window) {
    switch (mode) {
        case 'f':
            window = {ar + br - 1, ac + bc - 1, 0, 0};
            return true;
        case 's':
            window = {ar, ac, bc / 2, br / 2};
            return true;
        case 'v':
            window = {std::abs(ar - br) + 1, std::abs(ac - bc) + 1, std::min(ac, bc) - 1, std::min(ar, br) - 1};
            return true;
        default:
            return false;
    }
}

// Tests only the header pointers, not the data; it must pass before anything reads the operands'
// sizes.
bool sameFloatType(const CvMat* a, const CvMat* b) {
    if (!a || !b) return false;
    const int type = CV_MAT_TYPE(a->type);
    return (type == CV_32FC1 || type == CV_32FC2) && CV_MAT_TYPE(b->type) == type;
}

// Dereferences both headers, so callers rule out null with sameFloatType first.
bool anyEmpty(const CvMat* a, const CvMat* b) {
    return a->rows <= 0 || a->cols <= 0 || b->rows <= 0 || b->cols <= 0 || !a->data.ptr || !b->data.ptr;
}

// Each side is rounded up separately, for example 7 to 8; the extra rows and columns act as more
// zero padding.
StoreMat createTransformBuffer(int rows, int cols, int type) {
    return StoreMat(cvGetOptimalDFTSize(rows), cvGetOptimalDFTSize(cols), type);
}

namespace {

// Fills the buffer's rows first ... end - 1 with the operand's (the strip
// to their right zeroed).
std::function<void(int, int)> fillerOf(const CvMat* operand, CvMat* buffer) {
    // Holds bare pointers, so operand and buffer must outlive the filler. Both must share one
    // element type, since bytes are copied unconverted.
    return [operand, buffer](int first, int end) {
        const size_t element = CV_ELEM_SIZE(buffer->type);
        const size_t row_bytes = static_cast<size_t>(operand->cols) * element;
        // The buffer must be at least as wide as the operand: a negative difference would turn
        // into a huge size_t.
        const size_t strip_bytes = static_cast<size_t>(buffer->cols - operand->cols) * element;
        for (int i = first; i < end; ++i) {
            uint8_t* out = matRow(buffer, i);
            std::memcpy(out, matRow(operand, i), row_bytes);
            if (strip_bytes > 0) std::memset(out + row_bytes, 0, strip_bytes);
        }
    };
}

// The same with a grey image, as floats of its values.
std::function<void(int, int)> fillerOf(const IMGGRY& operand, CvMat* buffer) {
    // The image is captured by reference, so the filler is valid only while the caller's operand
    // lives.
    return [&operand, buffer](int first, int end) {
        const int cols = operand.cols();
        const size_t strip_bytes = static_cast<size_t>(buffer->cols - cols) * sizeof(float);
        for (int i = first; i < end; ++i) {
            const uint8_t* in = operand.row(i);
            float* out = reinterpret_cast<float*>(matRow(buffer, i));
            for (int j = 0; j < cols; ++j) out[j] = in[j];
            if (strip_bytes > 0) std::memset(out + cols, 0, strip_bytes);
        }
    };
}

}  // namespace

// Each band of the operand's rows is placed right before the row pass
// transforms it, while it is in cache.
void forwardTransform(const CvMat* operand, CvMat* buffer) {
    forwardDftOfFilled(buffer, operand->rows, fillerOf(operand, buffer));
}

void forwardTransform(const IMGGRY& operand, CvMat* buffer) {
    forwardDftOfFilled(buffer, operand.rows(), fillerOf(operand, buffer));
}

void correlateTransform(const CvMat* operand, const CvMat* spectrum, CvMat* buffer, int first_row, int end_row) {
    correlateFilled(buffer, operand->rows, fillerOf(operand, buffer), spectrum, first_row, end_row);
}

void correlateTransform(const IMGGRY& operand, const CvMat* spectrum, CvMat* buffer, int first_row, int end_row) {
    correlateFilled(buffer, operand.rows(), fillerOf(operand, buffer), spectrum, first_row, end_row);
}

// The bytes are copied as they are, so `result` must have the buffer's type, and the window must
// lie inside the rows that the inverse computed.
void copyWindow(const CvMat* buffer, int x, int y, CvMat* result) {
    const size_t element = CV_ELEM_SIZE(buffer->type);
    const size_t row_bytes = static_cast<size_t>(result->cols) * element;
    forRowBands(result->rows, static_cast<int64_t>(result->rows) * result->cols, [&](int first, int end) {
        for (int i = first; i < end; ++i)
            std::memcpy(matRow(result, i), matRow(buffer, i + y) + static_cast<size_t>(x) * element, row_bytes);
    });
}

bool checkConvOperands(const CvMat* a, const CvMat* b, char mode, ConvWindow& window) {
    if (!sameFloatType(a, b)) {
        erro("Erro zkConv: tipo de matriz invalido", "");
        return false;
    }
    // Reads the operands' sizes, which is why the type check that refuses null comes before it.
    if (!modeWindow(mode, a->rows, a->cols, b->rows, b->cols, window)) {
        erro("Erro: Modo invalido", "");
        return false;
    }
    if (anyEmpty(a, b)) {
        erro("Erro zkConv: matriz vazia", "");
        return false;
    }
    return true;
}

bool checkValidOperands(const CvMat* a, const CvMat* b) {
    // Null operands skip this comparison and are refused by the type check below.
    if (a && b && (a->rows < b->rows || a->cols < b->cols)) {
        erro("Erro zkConvV: A menor que B", "");
        return false;
    }
    if (!sameFloatType(a, b)) {
        erro("Erro zkConv: tipo de matriz invalido", "");
        return false;
    }
    if (anyEmpty(a, b)) {
        erro("Erro zkConv: matriz vazia", "");
        return false;
    }
    return true;
}

namespace {

// `pa` holds A's spectrum: B's spectrum in a second buffer, the product over
// A's, and the inverse of the rows that the window reaches.
void multiplyAndInvert(CvMat* pa, const CvMat* b, const ConvWindow& window) {
    // The same size as A's buffer, so that the bins of the two spectra correspond.
    StoreMat pb(pa->rows, pa->cols, CV_MAT_TYPE(b->type));
    forwardTransform(b, pb.get());
    multiplySpectra(pa, pb.get(), pa);
    // Rows below the window's last one are not needed: with y = 2 and 3 rows, the first 5 suffice.
    inverseDft(pa, window.y + window.rows);
}

}  // namespace

void convolveFull(const CvMat* a, const CvMat* b, const ConvWindow& window, CvMat* result) {
    // A product of spectra is a circular convolution; at the full size or more, nothing wraps
    // round onto other values.
    StoreMat pa = createTransformBuffer(a->rows + b->rows - 1, a->cols + b->cols - 1, CV_MAT_TYPE(a->type));
    forwardTransform(a, pa.get());
    multiplyAndInvert(pa.get(), b, window);
    copyWindow(pa.get(), window.x, window.y, result);
}

StoreMat convolveFullInPlace(const IMGGRY& a, const CvMat* b, const ConvWindow& window) {
    StoreMat pa = createTransformBuffer(a.rows() + b->rows - 1, a.cols() + b->cols - 1, CV_32FC1);
    forwardTransform(a, pa.get());
    multiplyAndInvert(pa.get(), b, window);
    return pa;
}

void convolveValid(const CvMat* a, const CvMat* b, CvMat* result) {
    const int type = CV_MAT_TYPE(a->type);
    // A's size is enough here, because what wraps round lands only before the window. With 5
    // columns in A and 3 in B, full columns 5 and 6 fold onto 0 and 1, while columns 2 to 4 are
    // copied.
    StoreMat pa = createTransformBuffer(a->rows, a->cols, type);
    StoreMat pb = createTransformBuffer(a->rows, a->cols, type);
    forwardTransform(a, pa.get());
    forwardTransform(b, pb.get());
    multiplySpectra(pa.get(), pb.get(), pa.get());
    // The window ends at row (Br - 1) + (Ar - Br + 1) = Ar.
    inverseDft(pa.get(), a->rows);
    copyWindow(pa.get(), b->cols - 1, b->rows - 1, result);
}

}  // namespace ocelo
