// Gaussian halving of grey and colour images through cvPyrDown, reading the
// by-value image's pixels and writing the result's through headers.
#include <opencv2/imgproc/imgproc_c.h>

#include <utility>

#include "features/image_headers.h"
#include "ocelo/features.h"

namespace {

// OpenCV has no halving for an image without a second row or column.
bool tooSmall(int rows, int cols) { return rows < 2 || cols < 2; }

// The colour filter treats its three channels alike, so it halves the
// image's red, green, blue bytes as they lie, with no reordering to OpenCV's
// blue, green, red.
template <class Image>
Image halve(Image image) {
    Image half;
    if (tooSmall(image.rows(), image.cols())) return half;
    // cvPyrDown writes every pixel of the result.
    half.resizeUninitialised(image.rows() / 2, image.cols() / 2);
    IplImage source = ocelo::headerOf(image);
    IplImage destination = ocelo::headerOf(half);
    cvPyrDown(&source, &destination, CV_GAUSSIAN_5x5);
    return half;
}

}  // namespace

IMGGRY pyrdown(IMGGRY image) { return halve(std::move(image)); }
IMGCOR pyrdown(IMGCOR image) { return halve(std::move(image)); }
