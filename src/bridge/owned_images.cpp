#include "ocelo/owned_images.h"

#include "pixel_copy.h"

namespace {

void createIfPositive(IplImage*& img, int rows, int cols, int channels) {
    if (rows > 0 && cols > 0) img = cvCreateImage(cvSize(cols, rows), IPL_DEPTH_8U, channels);
}

// Keeps an image of this size; otherwise releases it (img becomes null
// first, so an OpenCV error on the new size leaves the owner empty) and
// creates one.
void resizeOwned(IplImage*& img, int rows, int cols, int channels) {
    if (img && img->height == rows && img->width == cols) return;
    if (img) cvReleaseImage(&img);
    img = cvCreateImage(cvSize(cols, rows), IPL_DEPTH_8U, channels);
}

}  // namespace

zkGRY::zkGRY(int rows, int cols) { createIfPositive(img, rows, cols, 1); }
zkGRY::~zkGRY() {
    if (img) cvReleaseImage(&img);
}
void zkGRY::resize(int rows, int cols) { resizeOwned(img, rows, cols, 1); }

zkCOR::zkCOR(int rows, int cols) { createIfPositive(img, rows, cols, 3); }
zkCOR::~zkCOR() {
    if (img) cvReleaseImage(&img);
}
void zkCOR::resize(int rows, int cols) { resizeOwned(img, rows, cols, 3); }

void IMGGRY2zkGRY(const IMGGRY& source, zkGRY& target) {
    target.resize(source.rows(), source.cols());
    ocelo::copyToIpl(source, target.img);
}

void IMGCOR2zkCOR(const IMGCOR& source, zkCOR& target) {
    target.resize(source.rows(), source.cols());
    ocelo::copyToIpl(source, target.img);
}
