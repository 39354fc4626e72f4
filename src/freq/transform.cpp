#include "transform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <opencv2/core.hpp>

#include "bridge/pool.h"

namespace ocelo {

namespace {

// Below these sizes one cvDFT call costs less than the passes, their
// gathers and the hand-over to the pool.
constexpr int kMinSide = 64;
constexpr int64_t kMinElements = int64_t{256} * 256;

// Rows per 1-D row call and complex columns per transposed block: fixed, so
// that the same rows and columns go through the same calls whatever the
// number of threads. A block of 16 complex columns is 128 bytes of each
// buffer row, two cache lines.
constexpr int kRowBand = 16;
constexpr int kColumnBlock = 16;

bool worthSplitting(const CvMat* buffer) {
    return buffer->rows >= kMinSide && buffer->cols >= kMinSide &&
           static_cast<int64_t>(buffer->rows) * buffer->cols >= kMinElements;
}

// Rows per band of the element-wise passes (copies, products).
constexpr int kCopyBand = 64;

// The most memory that the workers of a stack hold at once.
constexpr size_t kStackBudget = size_t{256} << 20;

int rowsOrAll(int hint, int rows) { return hint > 0 && hint < rows ? hint : rows; }

// Row `row` of a buffer as its scalars: float for CV_32F buffers, double
// for CV_64F ones.
template <class Scalar>
Scalar* scalarRow(CvMat* buffer, int row) {
    return reinterpret_cast<Scalar*>(buffer->data.ptr + static_cast<size_t>(row) * buffer->step);
}

bool isDouble(const CvMat* buffer) { return CV_MAT_DEPTH(buffer->type) == CV_64F; }
bool isComplex(const CvMat* buffer) { return CV_MAT_CN(buffer->type) == 2; }

// 1-D transforms of rows 0 ... rows - 1, in bands of kRowBand rows.
void rowPass(CvMat* buffer, int rows, int flags) {
    cv::Mat whole = cv::cvarrToMat(buffer);
    const int bands = (rows + kRowBand - 1) / kRowBand;
    parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            cv::Mat band = whole.rowRange(b * kRowBand, std::min(rows, (b + 1) * kRowBand));
            cv::dft(band, band, flags | cv::DFT_ROWS);
        }
    });
}

// The columns of a buffer as the column pass sees them: complex columns of
// two scalars from scalar `complex_begin` of each row, and, for a packed real
// spectrum, the real columns 0 and (for an even width) N - 1, which hold the
// row spectra's real terms at frequencies 0 and N / 2.
struct ColumnSet {
    int complex_begin;
    int complex_count;
    int real_count;
    int last_real;
};

ColumnSet columnsOf(const CvMat* buffer) {
    const int n = buffer->cols;
    if (isComplex(buffer)) return {0, n, 0, 0};
    return {1, (n - 1) / 2, n % 2 == 0 ? 2 : 1, n - 1};
}

// 1-D transforms along columns: rows 0 ... in_rows - 1 of each column are
// gathered into a row of a scratch block (the rest of it zero), the block
// is transformed row by row, and its first out_rows elements are put back.
class ColumnPass {
public:
    ColumnPass(CvMat* buffer, int in_rows, int out_rows, int flags)
        : buffer_(buffer), set_(columnsOf(buffer)), in_rows_(in_rows), out_rows_(out_rows), flags_(flags) {}

    void run() const {
        if (isDouble(buffer_)) {
            runIn<double>();
        } else {
            runIn<float>();
        }
    }

private:
    template <class Scalar>
    void runIn() const {
        const int complex_blocks = (set_.complex_count + kColumnBlock - 1) / kColumnBlock;
        const int real_tasks = set_.real_count > 0 ? 1 : 0;
        parallelFor(cv::Range(0, real_tasks + complex_blocks), [&](const cv::Range& range) {
            cv::Mat scratch;
            for (int task = range.start; task < range.end; ++task) {
                if (task < real_tasks) {
                    realColumns<Scalar>(scratch);
                } else {
                    const int first = (task - real_tasks) * kColumnBlock;
                    complexColumns<Scalar>(first, std::min(set_.complex_count, first + kColumnBlock), scratch);
                }
            }
        });
    }

    template <class Scalar>
    void complexColumns(int first, int end, cv::Mat& scratch) const {
        const int count = end - first;
        const int m = buffer_->rows;
        scratch.create(count, m, CV_MAKETYPE(cv::DataType<Scalar>::depth, 2));
        const int offset = set_.complex_begin + 2 * first;
        for (int r = 0; r < in_rows_; ++r) {
            const Scalar* in = scalarRow<Scalar>(buffer_, r) + offset;
            for (int c = 0; c < count; ++c) {
                Scalar* out = scratch.ptr<Scalar>(c) + 2 * r;
                out[0] = in[2 * c];
                out[1] = in[2 * c + 1];
            }
        }
        zeroTail<Scalar>(scratch, 2);
        cv::dft(scratch, scratch, flags_ | cv::DFT_ROWS);
        for (int r = 0; r < out_rows_; ++r) {
            Scalar* out = scalarRow<Scalar>(buffer_, r) + offset;
            for (int c = 0; c < count; ++c) {
                const Scalar* in = scratch.ptr<Scalar>(c) + 2 * r;
                out[2 * c] = in[0];
                out[2 * c + 1] = in[1];
            }
        }
    }

    template <class Scalar>
    void realColumns(cv::Mat& scratch) const {
        const int columns[2] = {0, set_.last_real};
        scratch.create(set_.real_count, buffer_->rows, cv::DataType<Scalar>::depth);
        for (int r = 0; r < in_rows_; ++r) {
            const Scalar* in = scalarRow<Scalar>(buffer_, r);
            for (int c = 0; c < set_.real_count; ++c) scratch.ptr<Scalar>(c)[r] = in[columns[c]];
        }
        zeroTail<Scalar>(scratch, 1);
        cv::dft(scratch, scratch, flags_ | cv::DFT_ROWS);
        for (int r = 0; r < out_rows_; ++r) {
            Scalar* out = scalarRow<Scalar>(buffer_, r);
            for (int c = 0; c < set_.real_count; ++c) out[columns[c]] = scratch.ptr<Scalar>(c)[r];
        }
    }

    // The rows that count as zero.
    template <class Scalar>
    void zeroTail(cv::Mat& scratch, int scalars_per_element) const {
        const size_t bytes = static_cast<size_t>(buffer_->rows - in_rows_) * scalars_per_element * sizeof(Scalar);
        if (bytes == 0) return;
        for (int c = 0; c < scratch.rows; ++c)
            std::memset(scratch.ptr<Scalar>(c) + in_rows_ * scalars_per_element, 0, bytes);
    }

    CvMat* buffer_;
    ColumnSet set_;
    int in_rows_;
    int out_rows_;
    int flags_;
};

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
    if (set.real_count > 0) {
        const int columns[2] = {0, set.last_real};
        for (int c = 0; c < set.real_count; ++c) {
            CvMat ca, cb, cd;
            const CvRect column = cvRect(columns[c], 0, 1, dst->rows);
            cvGetSubRect(a, &ca, column);
            cvGetSubRect(b, &cb, column);
            cvGetSubRect(dst, &cd, column);
            cvMulSpectrums(&ca, &cb, &cd, 0);
        }
    }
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
    rowPass(buffer, rows, 0);
    ColumnPass(buffer, rows, buffer->rows, 0).run();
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
    ColumnPass(buffer, buffer->rows, rows, flags).run();
    rowPass(buffer, rows, flags);
}

}  // namespace ocelo
