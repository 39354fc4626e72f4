/*
 * Carries images and weights into double-precision spectra and brings their product back as a
 * correlation. A caller sizes a buffer for image and template together, transforms the image into
 * it, transforms the weights into another, then multiplies and inverts in place. Pixels are
 * written band by band from inside the forward transform's callback, so no separate filling pass
 * runs over the image.
 */
#include "real_spectrum.h"

#include <cstring>

#include "bridge/mat_rows.h"
#include "freq/fused_transform.h"
#include "freq/spectrum.h"
#include "freq/transform.h"

namespace ocelo {

namespace {

// Rows of pixels placed through `place(i, out)` at the buffer's left, the
// strip to their right zeroed, each band right before the row pass
// transforms it.
template <class Place>
void placeAndTransform(int rows, int cols, CvMat* buffer, Place place) {
    const size_t strip_bytes = static_cast<size_t>(buffer->cols - cols) * sizeof(double);
    forwardDftOfFilled(buffer, rows, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            double* out = reinterpret_cast<double*>(matRow(buffer, i));
            place(i, out);
            // The buffer may still hold an earlier call's values, and the row pass reads its full
            // width, so a strip left unzeroed would enter the spectrum as pixels.
            if (strip_bytes > 0) std::memset(out + cols, 0, strip_bytes);
        }
    });
}

template <class Image>
void placeImage(const Image& image, double reference, Placed placed, CvMat* buffer) {
    const int cols = image.cols();
    placeAndTransform(image.rows(), cols, buffer, [&](int i, double* out) {
        const auto* in = image.row(i);
        if (placed == Placed::Values) {
            for (int j = 0; j < cols; ++j) out[j] = static_cast<double>(in[j]) - reference;
        } else {
            for (int j = 0; j < cols; ++j) {
                // Widened before subtracting, so a grey 3 with reference 5.5 gives -2.5, and 6.25
                // here.
                const double d = static_cast<double>(in[j]) - reference;
                out[j] = d * d;
            }
        }
    });
}

}  // namespace

namespace {

// Room for the full correlation keeps the transform's circular wrap from folding one edge onto the
// other: 100 image rows and 29 template rows need 128, already an optimal size.
int optimalRows(int image_rows, int template_rows) { return cvGetOptimalDFTSize(image_rows + template_rows - 1); }

}  // namespace

// Its pages are faulted in by every worker at once, rather than by the
// column passes, whose every block reaches every page, one fault after
// another.
RealBuffer::RealBuffer(int image_rows, int image_cols, int template_rows, int template_cols)
    : elements_(bytes(image_rows, image_cols, template_rows, template_cols)) {
    // The header only points into elements_, which must therefore outlive it and be initialised
    // first.
    header_ = cvMat(optimalRows(image_rows, template_rows), optimalRows(image_cols, template_cols), CV_64FC1,
                    elements_.data());
    if (!elements_.fresh()) return;
    CvMat* buffer = &header_;
    forRowBands(buffer->rows, static_cast<int64_t>(buffer->rows) * buffer->cols, [&](int begin, int end) {
        std::memset(matRow(buffer, begin), 0, static_cast<size_t>(end - begin) * buffer->step);
    });
}

size_t RealBuffer::bytes(int image_rows, int image_cols, int template_rows, int template_cols) {
    // Widened before multiplying, so that large sizes do not overflow int.
    return static_cast<size_t>(optimalRows(image_rows, template_rows)) *
           static_cast<size_t>(optimalRows(image_cols, template_cols)) * sizeof(double);
}

void forwardTransformImage(const IMGFLT& image, double reference, Placed placed, CvMat* buffer) {
    placeImage(image, reference, placed, buffer);
}

void forwardTransformImage(const IMGGRY& image, double reference, Placed placed, CvMat* buffer) {
    placeImage(image, reference, placed, buffer);
}

void forwardTransformWeights(const std::vector<double>& weights, int template_rows, int template_cols,
                             CvMat* buffer) {
    // The cast only satisfies cvMat's signature; the operand is a const view over the vector,
    // which must hold template_rows * template_cols values.
    const CvMat operand = cvMat(template_rows, template_cols, CV_64FC1, const_cast<double*>(weights.data()));
    forwardTransform(&operand, buffer);
}

void correlateInPlace(const CvMat* spectrum, CvMat* into, int window_y, int rows) {
    // The product overwrites the spectrum in `into`, so a caller needing that again must transform
    // anew, while `spectrum` stays reusable.
    multiplySpectra(spectrum, into, into);
    inverseDft(into, window_y + rows);
}

}  // namespace ocelo
