// OpenCV headers over the pixels of image-library images, so that an
// operation reads and writes the images that it already holds instead of
// copies of them. The images keep their rows without gaps, which is all a
// header needs; a header owns nothing and must not outlive its image.
#pragma once

#include <opencv2/core/core_c.h>

#include <complex>
#include <cstddef>

#include "vimbra/vimbra.h"

namespace ocelo {

/// The address to put in an IplImage header. An image without pixels may
/// have no memory at all; OpenCV refuses an IplImage with a null data
/// pointer as no array, yet treats one of no pixels as an empty image. Such
/// an image gets an address that nothing reads or writes, as one that
/// cvCreateImage makes for no pixels has, so OpenCV judges it as before.
inline void* pixelsOrStandIn(void* data) {
    alignas(16) static unsigned char stand_in[16];
    return data ? data : stand_in;
}

/// An 8-bit IplImage header of `channels` channels over rows x cols pixels,
/// rows `row_bytes` apart.
inline IplImage byteHeader(void* data, int rows, int cols, int channels, size_t row_bytes) {
    IplImage header;
    cvInitImageHeader(&header, cvSize(cols, rows), IPL_DEPTH_8U, channels);
    cvSetData(&header, pixelsOrStandIn(data), static_cast<int>(row_bytes));
    return header;
}

/// One channel over a grey image.
inline IplImage headerOf(IMGGRY& image) {
    return byteHeader(image.data(), image.rows(), image.cols(), 1, static_cast<size_t>(image.cols()));
}

/// Three channels over a colour image, in its own red, green, blue order: only
/// for filters that treat every channel alike.
inline IplImage headerOf(IMGCOR& image) {
    return byteHeader(image.data(), image.rows(), image.cols(), 3, static_cast<size_t>(image.cols()) * sizeof(COR));
}

// A matrix header needs no stand-in: OpenCV takes a CvMat of no elements
// with a null data pointer as an empty array, and the transform operations'
// checks take a null data pointer to mean no elements.

/// A CV_32FC1 matrix header over a float image.
inline CvMat headerOf(IMGFLT& image) { return cvMat(image.rows(), image.cols(), CV_32FC1, image.data()); }

/// A CV_32FC2 matrix header over a complex image, real part first.
inline CvMat headerOf(IMGCPX& image) { return cvMat(image.rows(), image.cols(), CV_32FC2, image.data()); }

/// The same over an image that OpenCV only reads.
inline CvMat headerOf(const IMGCPX& image) {
    return cvMat(image.rows(), image.cols(), CV_32FC2, const_cast<std::complex<float>*>(image.data()));
}

}  // namespace ocelo
