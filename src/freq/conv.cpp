// Convolution of two matrices through the discrete Fourier transform, and
// its float and complex image forms.
#include "bridge/cv_owned.h"
#include "bridge/image_headers.h"
#include "bridge/memory_budget.h"
#include "freq_memory.h"
#include "ocelo/freq.h"
#include "spectrum.h"

CvMat* zkConv(const CvMat* a, const CvMat* b, char mode) {
    ocelo::ConvWindow window;
    if (!ocelo::checkConvOperands(a, b, mode, window)) return nullptr;
    const bool complex = CV_MAT_TYPE(a->type) == CV_32FC2;
    if (!ocelo::withinBudget("zkConv", ocelo::convBytes(a->rows, a->cols, b->rows, b->cols, mode, complex)))
        return nullptr;
    ocelo::OwnedMat result(cvCreateMat(window.rows, window.cols, CV_MAT_TYPE(a->type)));
    ocelo::convolveFull(a, b, window, result.get());
    return result.release();
}

namespace {

// The operands are the caller's by-value copies, so the matrices are headers
// over their elements, and the window is written straight into the result
// image: the same values as converting each way, without the copies.
template <class Image>
Image convolveImages(Image& a, Image& b, char mode) {
    CvMat ma = ocelo::headerOf(a);
    CvMat mb = ocelo::headerOf(b);
    ocelo::ConvWindow window;
    if (mode == 'f' || mode == 's') {
        if (!ocelo::checkConvOperands(&ma, &mb, mode, window)) return Image();
    } else if (mode == 'v') {
        if (!ocelo::checkValidOperands(&ma, &mb)) return Image();
        window = {a.rows() - b.rows() + 1, a.cols() - b.cols() + 1, b.cols() - 1, b.rows() - 1};
    } else {
        erro("Erro: zkConv modo invalido", "");
        return Image();
    }
    const bool complex = CV_MAT_TYPE(ma.type) == CV_32FC2;
    if (!ocelo::withinBudget("zkConv", ocelo::convBytes(a.rows(), a.cols(), b.rows(), b.cols(), mode, complex)))
        return Image();
    Image out(window.rows, window.cols);
    CvMat result = ocelo::headerOf(out);
    if (mode == 'v') {
        ocelo::convolveValid(&ma, &mb, &result);
    } else {
        ocelo::convolveFull(&ma, &mb, window, &result);
    }
    return out;
}

}  // namespace

IMGFLT zkConv(IMGFLT a, IMGFLT b, char mode) { return convolveImages(a, b, mode); }

IMGCPX zkConv(IMGCPX a, IMGCPX b, char mode) { return convolveImages(a, b, mode); }
