#include "transform_passes.h"

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>

#include "bridge/pool.h"

namespace ocelo {
namespace passes {

namespace {

// Below these sizes one cvDFT call costs less than the passes, their
// gathers and the hand-over to the pool.
constexpr int kMinSide = 64;
constexpr int64_t kMinElements = int64_t{256} * 256;

// Rows per 1-D row call and complex columns per transposed block: fixed, so
// that the same rows and columns go through the same calls whatever the
// number of threads. A block of 16 complex columns is 128 bytes of each
// float buffer row, two cache lines. Measured against 4 and 64 rows, and 8,
// 32 and 64 columns on 1125² and 4320² buffers, and 4 and 8 columns for
// the pass through the product: no width paid more than the noise.
constexpr int kRowBand = 16;
constexpr int kColumnBlock = 16;

// Row `row` of a buffer as its scalars: float for CV_32F buffers, double
// for CV_64F ones.
template <class Scalar>
Scalar* scalarRow(const CvMat* buffer, int row) {
    return reinterpret_cast<Scalar*>(buffer->data.ptr + static_cast<size_t>(row) * buffer->step);
}

bool isDouble(const CvMat* buffer) { return CV_MAT_DEPTH(buffer->type) == CV_64F; }

// The rows of a block of columns lie a whole buffer row apart, farther than
// the hardware prefetchers look (they stay within a page), so the strided
// gathers and scatters ask for the row kAheadRows ahead themselves.
constexpr int kAheadRows = 16;

template <bool Write>
void prefetchSpan(const void* at, size_t bytes) {
    const char* first = static_cast<const char*>(at);
    for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(first + k, Write ? 1 : 0);
    __builtin_prefetch(first + bytes - 1, Write ? 1 : 0);
}

// Row r of `into` (count rows of complex elements) <- column block
// `offset` ... of `from`'s rows 0 ... rows - 1, element r of each.
template <class Scalar>
void gatherColumns(const CvMat* from, int rows, int offset, int count, cv::Mat& into) {
    const size_t span = static_cast<size_t>(count) * 2 * sizeof(Scalar);
    for (int r = 0; r < rows; ++r) {
        if (r + kAheadRows < rows) prefetchSpan<false>(scalarRow<Scalar>(from, r + kAheadRows) + offset, span);
        const Scalar* in = scalarRow<Scalar>(from, r) + offset;
        for (int c = 0; c < count; ++c) {
            Scalar* out = into.ptr<Scalar>(c) + 2 * r;
            out[0] = in[2 * c];
            out[1] = in[2 * c + 1];
        }
    }
}

// The reverse, for rows first ... end - 1.
template <class Scalar>
void scatterColumns(const cv::Mat& from, int first, int end, int offset, int count, CvMat* into) {
    const size_t span = static_cast<size_t>(count) * 2 * sizeof(Scalar);
    for (int r = first; r < end; ++r) {
        if (r + kAheadRows < end) prefetchSpan<true>(scalarRow<Scalar>(into, r + kAheadRows) + offset, span);
        Scalar* out = scalarRow<Scalar>(into, r) + offset;
        for (int c = 0; c < count; ++c) {
            const Scalar* in = from.ptr<Scalar>(c) + 2 * r;
            out[2 * c] = in[0];
            out[2 * c + 1] = in[1];
        }
    }
}

bool isComplex(const CvMat* buffer) { return CV_MAT_CN(buffer->type) == 2; }

// Gathers rows 0 ... in_rows - 1 of each column into a row of a scratch
// block (the rest of it zero), transforms the block row by row, and puts
// its first out_rows elements back.
class ColumnPass {
public:
    ColumnPass(CvMat* buffer, int in_rows, int out_first, int out_end, int flags, const CvMat* factor = nullptr)
        : buffer_(buffer),
          factor_(factor),
          set_(columnsOf(buffer)),
          in_rows_(in_rows),
          out_first_(out_first),
          out_end_(out_end),
          flags_(flags) {}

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
            cv::Mat scratch, factor;
            for (int task = range.start; task < range.end; ++task) {
                if (task < real_tasks) {
                    realColumns<Scalar>(scratch, factor);
                } else {
                    const int first = (task - real_tasks) * kColumnBlock;
                    complexColumns<Scalar>(first, std::min(set_.complex_count, first + kColumnBlock), scratch,
                                           factor);
                }
            }
        });
    }

    template <class Scalar>
    void complexColumns(int first, int end, cv::Mat& scratch, cv::Mat& factor) const {
        const int count = end - first;
        scratch.create(count, buffer_->rows, CV_MAKETYPE(cv::DataType<Scalar>::depth, 2));
        const int offset = set_.complex_begin + 2 * first;
        gatherColumns<Scalar>(buffer_, in_rows_, offset, count, scratch);
        zeroTail<Scalar>(scratch, 2);
        cv::dft(scratch, scratch, flags_ | cv::DFT_ROWS);
        if (factor_) {
            factor.create(count, buffer_->rows, scratch.type());
            gatherColumns<Scalar>(factor_, buffer_->rows, offset, count, factor);
            multiplyAndInvert(scratch, factor);
        }
        scatterColumns<Scalar>(scratch, out_first_, out_end_, offset, count, buffer_);
    }

    template <class Scalar>
    void realColumns(cv::Mat& scratch, cv::Mat& factor) const {
        const int columns[2] = {0, set_.last_real};
        scratch.create(set_.real_count, buffer_->rows, cv::DataType<Scalar>::depth);
        for (int r = 0; r < in_rows_; ++r) {
            const Scalar* in = scalarRow<Scalar>(buffer_, r);
            for (int c = 0; c < set_.real_count; ++c) scratch.ptr<Scalar>(c)[r] = in[columns[c]];
        }
        zeroTail<Scalar>(scratch, 1);
        cv::dft(scratch, scratch, flags_ | cv::DFT_ROWS);
        if (factor_) {
            factor.create(set_.real_count, buffer_->rows, scratch.type());
            for (int r = 0; r < buffer_->rows; ++r) {
                const Scalar* in = scalarRow<Scalar>(factor_, r);
                for (int c = 0; c < set_.real_count; ++c) factor.ptr<Scalar>(c)[r] = in[columns[c]];
            }
            // Each real column is a packed 1-D spectrum of its own.
            for (int c = 0; c < set_.real_count; ++c) {
                cv::Mat own = scratch.row(c), by = factor.row(c);
                multiplyAndInvert(own, by);
            }
        }
        for (int r = out_first_; r < out_end_; ++r) {
            Scalar* out = scalarRow<Scalar>(buffer_, r);
            for (int c = 0; c < set_.real_count; ++c) out[columns[c]] = scratch.ptr<Scalar>(c)[r];
        }
    }

    // The block's spectra times the factor's, bin by bin, then their inverse
    // transforms along the columns.
    static void multiplyAndInvert(cv::Mat& block, const cv::Mat& factor) {
        CvMat own = cvMat(block), by = cvMat(factor);
        cvMulSpectrums(&own, &by, &own, 0);
        cv::dft(block, block, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_ROWS);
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
    const CvMat* factor_;
    ColumnSet set_;
    int in_rows_;
    int out_first_, out_end_;
    int flags_;
};

}  // namespace

bool worthSplitting(const CvMat* buffer) {
    return buffer->rows >= kMinSide && buffer->cols >= kMinSide &&
           static_cast<int64_t>(buffer->rows) * buffer->cols >= kMinElements;
}

int rowsOrAll(int hint, int rows) { return hint > 0 && hint < rows ? hint : rows; }

ColumnSet columnsOf(const CvMat* buffer) {
    const int n = buffer->cols;
    if (isComplex(buffer)) return {0, n, 0, 0};
    return {1, (n - 1) / 2, n % 2 == 0 ? 2 : 1, n - 1};
}

void rowPass(CvMat* buffer, int first, int end, int flags, const RowFiller& fill) {
    if (end <= first) return;
    cv::Mat whole = cv::cvarrToMat(buffer);
    const int bands = (end - first + kRowBand - 1) / kRowBand;
    parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int band_first = first + b * kRowBand;
            const int band_end = std::min(end, band_first + kRowBand);
            if (fill) fill(band_first, band_end);
            cv::Mat band = whole.rowRange(band_first, band_end);
            cv::dft(band, band, flags | cv::DFT_ROWS);
        }
    });
}

void columnPass(CvMat* buffer, int in_rows, int out_rows, int flags) {
    ColumnPass(buffer, in_rows, 0, out_rows, flags).run();
}

void columnPassThroughProduct(CvMat* buffer, int in_rows, int out_first, int out_end, const CvMat* spectrum) {
    ColumnPass(buffer, in_rows, out_first, out_end, 0, spectrum).run();
}

void multiplyRealColumns(const CvMat* a, const CvMat* b, CvMat* dst) {
    const ColumnSet set = columnsOf(dst);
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

}  // namespace passes
}  // namespace ocelo
