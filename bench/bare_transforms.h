// The bare OpenCV calls of a frequency-domain convolution, as the overhead
// benchmarks' peer: both operands' forward transforms with their non-zero
// rows hints, the product, and the inverse with its rows hint.
#pragma once

#include <cstring>
#include <opencv2/core/core_c.h>

#include "common/cv_owners.h"
#include "pair_timer.h"

namespace bench {

using testcommon::OwnedMat;

/// M x N buffers holding A and B (as floats) at their top-left corners and
/// zeros elsewhere, M and N the optimal sizes of the full convolution.
struct BareOperands {
    OwnedMat a;
    OwnedMat b;
    int a_rows;
    int b_rows;

    template <class ImageA, class ImageB>
    BareOperands(const ImageA& image, const ImageB& kernel)
        : a(cvCreateMat(cvGetOptimalDFTSize(image.rows() + kernel.rows() - 1),
                        cvGetOptimalDFTSize(image.cols() + kernel.cols() - 1), CV_32FC1)),
          b(cvCreateMat(a->rows, a->cols, CV_32FC1)),
          a_rows(image.rows()),
          b_rows(kernel.rows()) {
        place(image, a.get());
        place(kernel, b.get());
    }

    size_t bytes() const { return static_cast<size_t>(a->rows) * a->step; }

private:
    template <class Image>
    static void place(const Image& image, CvMat* buffer) {
        cvSetZero(buffer);
        for (int i = 0; i < image.rows(); ++i)
            for (int j = 0; j < image.cols(); ++j) buffer->data.fl[i * buffer->cols + j] = static_cast<float>(image(i, j));
    }
};

/// The calls on buffers `pa` and `pb` filled like BareOperands; the inverse
/// computes the rows up to `inverse_rows`.
inline void bareConvolution(CvMat* pa, CvMat* pb, int a_rows, int b_rows, int inverse_rows) {
    cvDFT(pa, pa, CV_DXT_FORWARD, a_rows);
    cvDFT(pb, pb, CV_DXT_FORWARD, b_rows);
    cvMulSpectrums(pa, pb, pa, 0);
    cvDFT(pa, pa, CV_DXT_INV_SCALE, inverse_rows);
}

/// Benchmarks `ours` against the bare calls on buffers of the operands'
/// sizes: kept from call to call and refilled outside the peer's time, or,
/// with `fresh_buffers`, created and filled within it at every call.
template <class Ours>
void timeAgainstBareCalls(benchmark::State& state, const BareOperands& operands, int inverse_rows, bool fresh_buffers,
                          Ours&& ours) {
    const CvMat* a0 = operands.a.get();
    const CvMat* b0 = operands.b.get();
    const size_t bytes = operands.bytes();
    if (fresh_buffers) {
        timePair(state, ours, [&] {
            OwnedMat pa(cvCreateMat(a0->rows, a0->cols, CV_32FC1)), pb(cvCreateMat(a0->rows, a0->cols, CV_32FC1));
            std::memcpy(pa->data.ptr, a0->data.ptr, bytes);
            std::memcpy(pb->data.ptr, b0->data.ptr, bytes);
            bareConvolution(pa.get(), pb.get(), operands.a_rows, operands.b_rows, inverse_rows);
        });
        return;
    }
    OwnedMat pa(cvCreateMat(a0->rows, a0->cols, CV_32FC1)), pb(cvCreateMat(a0->rows, a0->cols, CV_32FC1));
    timePairPrepared(
        state, ours,
        [&] {
            std::memcpy(pa->data.ptr, a0->data.ptr, bytes);
            std::memcpy(pb->data.ptr, b0->data.ptr, bytes);
        },
        [&] { bareConvolution(pa.get(), pb.get(), operands.a_rows, operands.b_rows, inverse_rows); });
}

}  // namespace bench
