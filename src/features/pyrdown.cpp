// Gaussian halving of grey and colour images through cvPyrDown.
#include <opencv2/imgproc/imgproc_c.h>

#include "bridge/cv_owned.h"
#include "ocelo/features.h"
#include "ocelo/image_conversions.h"
#include "ocelo/owned_images.h"

namespace {

// OpenCV has no halving for an image without a second row or column.
bool tooSmall(int rows, int cols) { return rows < 2 || cols < 2; }

IplImage* createHalf(const IplImage* source) {
    return cvCreateImage(cvSize(source->width / 2, source->height / 2), IPL_DEPTH_8U, source->nChannels);
}

}  // namespace

IMGGRY pyrdown(IMGGRY image) {
    IMGGRY half;
    if (tooSmall(image.rows(), image.cols())) return half;
    ocelo::OwnedImage source(IMGGRY2zk(image));
    ocelo::OwnedImage destination(createHalf(source.get()));
    cvPyrDown(source.get(), destination.get(), CV_GAUSSIAN_5x5);
    zk2IMGGRY(destination.get(), half);
    return half;
}

IMGCOR pyrdown(IMGCOR image) {
    IMGCOR half;
    if (tooSmall(image.rows(), image.cols())) return half;
    zkCOR source(0, 0);
    IMGCOR2zkCOR(image, source);
    ocelo::OwnedImage destination(createHalf(source.img));
    cvPyrDown(source.img, destination.get(), CV_GAUSSIAN_5x5);
    zk2IMGCOR(destination.get(), half);
    return half;
}
