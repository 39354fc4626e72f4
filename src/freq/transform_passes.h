// The passes that the 2-D transforms are made of: OpenCV's 1-D transforms
// over bands of rows and over transposed blocks of columns, spread over the
// pool. Internal to the transforms (transform.cpp, fused_transform.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core/core_c.h>

namespace ocelo {
namespace passes {

/// Writes rows first ... end - 1 of a buffer (the operand at the left, the
/// strip to its right zeroed) just before the row pass transforms them.
using RowFiller = std::function<void(int first, int end)>;

/// True for buffers large enough to be split into passes; smaller ones are
/// one cvDFT call, cheaper than the passes and the hand-over to the pool.
bool worthSplitting(const CvMat* buffer);

/// `hint` when it is in 1 ... rows - 1, otherwise `rows`.
int rowsOrAll(int hint, int rows);

/// The columns of a buffer as the column pass sees them: complex columns
/// of two scalars from scalar `complex_begin` of each row, and, for a
/// packed real spectrum, the real columns 0 and (for an even width)
/// `last_real` = N - 1, which hold the row spectra's real terms at
/// frequencies 0 and N / 2 and are packed along the column.
struct ColumnSet {
    int complex_begin;
    int complex_count;
    int real_count;
    int last_real;
};
ColumnSet columnsOf(const CvMat* buffer);

/// 1-D transforms (cv::dft `flags`) of rows first ... end - 1, in bands of
/// rows from `first`; with `fill`, each band of rows is written by it right
/// before its transform, while it is in cache. A row's values do not depend
/// on the band it falls in.
void rowPass(CvMat* buffer, int first, int end, int flags, const RowFiller& fill = nullptr);

/// 1-D transforms (cv::dft `flags`) along the columns: rows 0 ... in_rows - 1
/// of each column are read (the rest count as zero) and rows
/// 0 ... out_rows - 1 written.
void columnPass(CvMat* buffer, int in_rows, int out_rows, int flags);

/// The forward column pass, the product with `spectrum` (cvMulSpectrums,
/// flags 0, buffer's bins first) and the inverse column pass (scaled by
/// 1 / M) in one, block by block, each block's columns staying in cache
/// between the three: rows 0 ... in_rows - 1 of each column are read (the
/// rest count as zero) and rows out_first ... out_end - 1 of the result
/// written. The buffer holds row spectra; `spectrum` is a 2-D one of its
/// shape and type.
void columnPassThroughProduct(CvMat* buffer, int in_rows, int out_first, int out_end, const CvMat* spectrum);

/// dst <- a * b on the real columns of packed real spectra (cvMulSpectrums
/// on each column); nothing for complex buffers.
void multiplyRealColumns(const CvMat* a, const CvMat* b, CvMat* dst);

}  // namespace passes
}  // namespace ocelo
