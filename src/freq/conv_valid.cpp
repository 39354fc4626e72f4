// The valid part of a convolution, with transforms sized by the first
// operand alone: the circular convolution of period M >= A.rows, N >= A.cols
// wraps no term into the window where B lies wholly inside A.
#include "bridge/cv_owned.h"
#include "ocelo/freq.h"
#include "spectrum.h"

CvMat* zkConvV(const CvMat* a, const CvMat* b) {
    if (a && b && (a->rows < b->rows || a->cols < b->cols)) {
        erro("Erro zkConvV: A menor que B", "");
        return nullptr;
    }
    if (!ocelo::sameFloatType(a, b)) {
        erro("Erro zkConv: tipo de matriz invalido", "");
        return nullptr;
    }
    if (ocelo::anyEmpty(a, b)) {
        erro("Erro zkConv: matriz vazia", "");
        return nullptr;
    }
    const int type = CV_MAT_TYPE(a->type);
    ocelo::OwnedMat result(cvCreateMat(a->rows - b->rows + 1, a->cols - b->cols + 1, type));

    ocelo::OwnedMat pa(ocelo::createTransformBuffer(a->rows, a->cols, type));
    ocelo::OwnedMat pb(ocelo::createTransformBuffer(a->rows, a->cols, type));
    ocelo::forwardTransform(a, pa.get());
    ocelo::forwardTransform(b, pb.get());
    cvMulSpectrums(pa.get(), pb.get(), pa.get(), 0);
    cvDFT(pa.get(), pa.get(), CV_DXT_INV_SCALE, 0);
    ocelo::copyWindow(pa.get(), b->cols - 1, b->rows - 1, result.get());
    return result.release();
}
