// Convolution of two matrices through the discrete Fourier transform, and
// its float and complex image forms.
#include "bridge/cv_owned.h"
#include "ocelo/freq.h"
#include "ocelo/matrix_conversions.h"
#include "spectrum.h"

CvMat* zkConv(const CvMat* a, const CvMat* b, char mode) {
    if (!ocelo::sameFloatType(a, b)) {
        erro("Erro zkConv: tipo de matriz invalido", "");
        return nullptr;
    }
    ocelo::ConvWindow window;
    if (!ocelo::modeWindow(mode, a->rows, a->cols, b->rows, b->cols, window)) {
        erro("Erro: Modo invalido", "");
        return nullptr;
    }
    if (ocelo::anyEmpty(a, b)) {
        erro("Erro zkConv: matriz vazia", "");
        return nullptr;
    }
    const int type = CV_MAT_TYPE(a->type);
    ocelo::OwnedMat result(cvCreateMat(window.rows, window.cols, type));

    const int full_rows = a->rows + b->rows - 1;
    const int full_cols = a->cols + b->cols - 1;
    ocelo::OwnedMat pa(ocelo::createTransformBuffer(full_rows, full_cols, type));
    ocelo::OwnedMat pb(ocelo::createTransformBuffer(full_rows, full_cols, type));
    ocelo::forwardTransform(a, pa.get());
    ocelo::forwardTransform(b, pb.get());
    cvMulSpectrums(pa.get(), pb.get(), pa.get(), 0);

    // A real inverse needs only the rows that the window reaches; the packed
    // complex one is computed whole.
    const int rows_needed = type == CV_32FC1 ? window.y + window.rows : 0;
    cvDFT(pa.get(), pa.get(), CV_DXT_INV_SCALE, rows_needed);
    ocelo::copyWindow(pa.get(), window.x, window.y, result.get());
    return result.release();
}

namespace {

template <class Image>
Image convolveImages(const Image& a, const Image& b, char mode, CvMat* (*toMatrix)(const Image&),
                     void (*fromMatrix)(const CvMat*, Image&)) {
    ocelo::OwnedMat ma(toMatrix(a));
    ocelo::OwnedMat mb(toMatrix(b));
    ocelo::OwnedMat result;
    if (mode == 'f' || mode == 's') {
        result.reset(zkConv(ma.get(), mb.get(), mode));
    } else if (mode == 'v') {
        result.reset(zkConvV(ma.get(), mb.get()));
    } else {
        erro("Erro: zkConv modo invalido", "");
        return Image();
    }
    Image out;
    if (result) fromMatrix(result.get(), out);
    return out;
}

}  // namespace

IMGFLT zkConv(IMGFLT a, IMGFLT b, char mode) { return convolveImages<IMGFLT>(a, b, mode, IMGFLT2zk, zk2IMGFLT); }

IMGCPX zkConv(IMGCPX a, IMGCPX b, char mode) { return convolveImages<IMGCPX>(a, b, mode, IMGCPX2zk, zk2IMGCPX); }
