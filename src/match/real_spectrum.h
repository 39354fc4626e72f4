// Double-precision transforms of the float and masked cross-correlations:
// images placed in transform buffers as values less a reference, or as
// their squares, and template weights, on the transform engine of the
// frequency-domain operations.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "bridge/block_store.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// How an image's pixels enter a buffer: the value less `reference`, or the
/// square of that.
enum class Placed { Values, Squares };

/// A CV_64FC1 transform buffer of the optimal sizes for the full
/// correlation of an Ir x Ic image with a Tr x Tc template, in a block from
/// the store (on 2 MiB pages where the system allows). A fresh block is
/// written whole at once by bands over the pool, though the transforms do
/// not read the rows below their operands: the column passes, which touch
/// it first from every thread at once, would otherwise fault it in page by
/// page under one lock, slower than the transform itself. A block that the
/// store kept is already in memory and is left as it is.
class RealBuffer {
public:
    RealBuffer(int image_rows, int image_cols, int template_rows, int template_cols);
    RealBuffer(const RealBuffer&) = delete;
    RealBuffer& operator=(const RealBuffer&) = delete;

    CvMat* get() { return &header_; }
    const CvMat* get() const { return &header_; }
    CvMat* operator->() { return &header_; }

    /// What such a buffer holds, in bytes.
    static size_t bytes(int image_rows, int image_cols, int template_rows, int template_cols);

private:
    StoreBlock elements_;
    CvMat header_;
};

/// `buffer` <- the spectrum of the image's pixels placed as `placed`.
void forwardTransformImage(const IMGFLT& image, double reference, Placed placed, CvMat* buffer);
void forwardTransformImage(const IMGGRY& image, double reference, Placed placed, CvMat* buffer);

/// `buffer` <- the spectrum of Tr x Tc weights (row-major, already turned).
void forwardTransformWeights(const std::vector<double>& weights, int template_rows, int template_cols,
                             CvMat* buffer);

/// `into` <- the inverse of spectrum times `into`'s spectrum, the rows that
/// a window of `rows` rows at row `window_y` reaches.
void correlateInPlace(const CvMat* spectrum, CvMat* into, int window_y, int rows);

/// Row i of the window at (window_x, window_y) of a buffer, as doubles.
inline double* windowRow(CvMat* buffer, int window_x, int window_y, int i) {
    return reinterpret_cast<double*>(buffer->data.ptr + static_cast<size_t>(i + window_y) * buffer->step) +
           window_x;
}

}  // namespace ocelo
