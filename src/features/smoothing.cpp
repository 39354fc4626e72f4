// Gaussian smoothing of float and grey images, in place on one OpenCV copy.
#include <opencv2/imgproc/imgproc_c.h>

#include "bridge/cv_owned.h"
#include "ocelo/features.h"
#include "ocelo/image_conversions.h"
#include "ocelo/matrix_conversions.h"

namespace {

// Both kernel sizes 0: OpenCV derives them from sigma; a vertical sigma of 0
// means the horizontal one.
void smooth(CvArr* data, double sigma) { cvSmooth(data, data, CV_GAUSSIAN, 0, 0, sigma, 0); }

}  // namespace

IMGFLT zkConvGauss(IMGFLT image, double sigma) {
    ocelo::OwnedMat matrix(IMGFLT2zk(image));
    smooth(matrix.get(), sigma);
    zk2IMGFLT(matrix.get(), image);
    return image;
}

IMGGRY zkConvGauss(IMGGRY image, double sigma) {
    ocelo::OwnedImage converted(IMGGRY2zk(image));
    smooth(converted.get(), sigma);
    zk2IMGGRY(converted.get(), image);
    return image;
}
