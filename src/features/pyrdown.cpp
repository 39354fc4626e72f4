// Gaussian halving of grey and colour images through cvPyrDown, reading the
// by-value image's pixels and writing the result's through headers.
#include <opencv2/imgproc/imgproc_c.h>

#include <utility>

#include "bridge/memory_budget.h"
#include "features/halving.h"
#include "bridge/image_headers.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

namespace {

// OpenCV has no halving for an image without a second row or column.
bool tooSmall(int rows, int cols) { return rows < 2 || cols < 2; }

// The colour filter treats its three channels alike, so it halves the
// image's red, green, blue bytes as they lie, with no reordering to OpenCV's
// blue, green, red.
template <class Image>
Image halveImage(Image image) {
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

namespace ocelo {

IMGGRY halve(IMGGRY image) { return halveImage(std::move(image)); }
IMGCOR halve(IMGCOR image) { return halveImage(std::move(image)); }

}  // namespace ocelo

IMGGRY pyrdown(IMGGRY image) {
    if (!ocelo::withinBudget("pyrdown", zkMemoriaPyrdown(image.rows(), image.cols(), false))) return IMGGRY();
    return ocelo::halve(std::move(image));
}

IMGCOR pyrdown(IMGCOR image) {
    if (!ocelo::withinBudget("pyrdown", zkMemoriaPyrdown(image.rows(), image.cols(), true))) return IMGCOR();
    return ocelo::halve(std::move(image));
}
