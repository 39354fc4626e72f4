// Gaussian smoothing of float and grey images through headers over their
// pixels: the float image is smoothed in place in the by-value copy; the
// grey one is smoothed from the by-value copy into the result, since
// OpenCV's 8-bit smoothing runs in parallel only when source and
// destination differ (in place it is up to four times slower), with the
// same values either way.
#include <opencv2/imgproc/imgproc_c.h>

#include "bridge/memory_budget.h"
#include "bridge/image_headers.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

namespace {

// OpenCV derives a kernel of about 8 sigma taps and cannot be interrupted:
// past the bound, a mistyped sigma would allocate and work for minutes. A
// sigma of 0 or below, or NaN, OpenCV refuses at once itself.
bool refusedSigma(double sigma) {
    if (!(sigma > zkSigmaMaximo)) return false;
    erro("Erro zkConvGauss: sigma acima de 1000", "");
    return true;
}

// Both kernel sizes 0: OpenCV derives them from sigma; a vertical sigma of 0
// means the horizontal one.
void smooth(CvArr* source, CvArr* destination, double sigma) {
    cvSmooth(source, destination, CV_GAUSSIAN, 0, 0, sigma, 0);
}

}  // namespace

IMGFLT zkConvGauss(IMGFLT image, double sigma) {
    if (refusedSigma(sigma)) return {};
    if (!ocelo::withinBudget("zkConvGauss", zkMemoriaConvGauss(image.rows(), image.cols(), sigma, true)))
        return IMGFLT();
    CvMat pixels = ocelo::headerOf(image);
    smooth(&pixels, &pixels, sigma);
    return image;
}

IMGGRY zkConvGauss(IMGGRY image, double sigma) {
    if (refusedSigma(sigma)) return {};
    if (!ocelo::withinBudget("zkConvGauss", zkMemoriaConvGauss(image.rows(), image.cols(), sigma, false)))
        return IMGGRY();
    IMGGRY smoothed;
    // cvSmooth writes every pixel of the result.
    smoothed.resizeUninitialised(image.rows(), image.cols());
    IplImage source = ocelo::headerOf(image);
    IplImage destination = ocelo::headerOf(smoothed);
    smooth(&source, &destination, sigma);
    return smoothed;
}
