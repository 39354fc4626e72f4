// Gaussian smoothing of float and grey images, in place on the by-value
// image itself: OpenCV smooths through a header over its pixels.
#include <opencv2/imgproc/imgproc_c.h>

#include "features/image_headers.h"
#include "ocelo/features.h"

namespace {

// Both kernel sizes 0: OpenCV derives them from sigma; a vertical sigma of 0
// means the horizontal one.
void smooth(CvArr* data, double sigma) { cvSmooth(data, data, CV_GAUSSIAN, 0, 0, sigma, 0); }

}  // namespace

IMGFLT zkConvGauss(IMGFLT image, double sigma) {
    CvMat pixels = ocelo::headerOf(image);
    smooth(&pixels, sigma);
    return image;
}

IMGGRY zkConvGauss(IMGGRY image, double sigma) {
    IplImage pixels = ocelo::headerOf(image);
    smooth(&pixels, sigma);
    return image;
}
