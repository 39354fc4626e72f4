#include "transform.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <opencv2/core.hpp>

#include "bridge/pool.h"
#include "transform_passes.h"

namespace ocelo {

namespace {

using passes::columnsOf;
using passes::ColumnSet;
using passes::rowsOrAll;
using passes::worthSplitting;

// Rows per band of the element-wise passes (copies, products).
constexpr int kCopyBand = 64;

// Elements below which the element-wise passes stay on the caller's thread.
constexpr int64_t kMinElements = int64_t{256} * 256;

// The most memory that the workers of a stack hold at once.
constexpr size_t kStackBudget = size_t{256} << 20;

bool isComplex(const CvMat* buffer) { return CV_MAT_CN(buffer->type) == 2; }

// A header over `count` complex elements of each row of `matrix`, from its
// scalar `scalar_offset` on.
CvMat complexColumns(const CvMat* matrix, int scalar_offset, int count) {
    CvMat view;
    const int depth = CV_MAT_DEPTH(matrix->type);
    cvInitMatHeader(&view, matrix->rows, count, CV_MAKETYPE(depth, 2),
                    matrix->data.ptr + static_cast<size_t>(scalar_offset) * CV_ELEM_SIZE1(depth), matrix->step);
    return view;
}

CvMat rowsView(const CvMat* matrix, int first, int end) {
    CvMat view;
    cvGetRows(matrix, &view, first, end);
    return view;
}

// OpenCV writes a product in place over its first operand, but over the
// second only after copying that operand whole. The plain product is the
// same bit for bit either way round (the same two products, summed in an
// order that float addition does not see), so the operand that receives it
// goes first.
void putInPlaceOperandFirst(const CvMat*& a, const CvMat*& b, const CvMat* dst) {
    if (dst == b && dst != a) std::swap(a, b);
}

}  // namespace

void forRowBands(int rows, int64_t elements, const std::function<void(int, int)>& rows_body) {
    if (elements < kMinElements || rows < 2 * kCopyBand) {
        rows_body(0, rows);
        return;
    }
    parallelFor(cv::Range(0, (rows + kCopyBand - 1) / kCopyBand), [&](const cv::Range& range) {
        rows_body(range.start * kCopyBand, std::min(rows, range.end * kCopyBand));
    });
}

int stackWorkers(int planes, size_t bytes_per_worker) {
    const int threads = cv::getNumThreads();
    if (threads < 2 || planes < threads) return 1;
    return bytes_per_worker * threads <= kStackBudget ? threads : 1;
}

void multiplySpectra(const CvMat* a, const CvMat* b, CvMat* dst) {
    putInPlaceOperandFirst(a, b, dst);
    if (!worthSplitting(dst)) {
        cvMulSpectrums(a, b, dst, 0);
        return;
    }
    multiplySpectraInBands(a, b, dst);
}

void multiplySpectraInBands(const CvMat* a, const CvMat* b, CvMat* dst) {
    putInPlaceOperandFirst(a, b, dst);
    // A packed real spectrum is complex columns between the real columns 0
    // and (even widths) N - 1, which are packed along the column and so are
    // multiplied whole; the complex columns, like a complex spectrum, are
    // plain products bin by bin and go in bands of rows.
    const ColumnSet set = columnsOf(dst);
    passes::multiplyRealColumns(a, b, dst);
    if (set.complex_count == 0) return;
    CvMat va = complexColumns(a, set.complex_begin, set.complex_count);
    CvMat vb = complexColumns(b, set.complex_begin, set.complex_count);
    CvMat vd = complexColumns(dst, set.complex_begin, set.complex_count);
    parallelFor(cv::Range(0, (dst->rows + kCopyBand - 1) / kCopyBand), [&](const cv::Range& range) {
        const int first = range.start * kCopyBand;
        const int end = std::min(dst->rows, range.end * kCopyBand);
        CvMat ra = rowsView(&va, first, end), rb = rowsView(&vb, first, end), rd = rowsView(&vd, first, end);
        cvMulSpectrums(&ra, &rb, &rd, 0);
    });
}

void forwardDft(CvMat* buffer, int nonzero_rows) {
    if (!worthSplitting(buffer)) {
        cvDFT(buffer, buffer, CV_DXT_FORWARD, buffer->cols > 1 ? nonzero_rows : 0);
        return;
    }
    forwardDftInPasses(buffer, nonzero_rows);
}

void forwardDftInPasses(CvMat* buffer, int nonzero_rows) {
    const int rows = rowsOrAll(nonzero_rows, buffer->rows);
    passes::rowPass(buffer, 0, rows, 0);
    passes::columnPass(buffer, rows, buffer->rows, 0);
}

void inverseDft(CvMat* buffer, int needed_rows) {
    if (!worthSplitting(buffer)) {
        // cvDFT's complex inverse reads the hint as rows of data, not rows
        // of the result, so only a real inverse is given it.
        const bool real = !isComplex(buffer);
        cvDFT(buffer, buffer, CV_DXT_INV_SCALE, real && buffer->cols > 1 ? needed_rows : 0);
        return;
    }
    inverseDftInPasses(buffer, needed_rows);
}

void inverseDftInPasses(CvMat* buffer, int needed_rows) {
    // Columns first, so that the rows the result does not need are never
    // transformed; each pass scales by its own length.
    const int rows = rowsOrAll(needed_rows, buffer->rows);
    const int flags = cv::DFT_INVERSE | cv::DFT_SCALE;
    passes::columnPass(buffer, buffer->rows, rows, flags);
    passes::rowPass(buffer, 0, rows, flags);
}

}  // namespace ocelo
