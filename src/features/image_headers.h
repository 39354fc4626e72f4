// OpenCV headers over the pixels of image-library images, so that a filter
// reads and writes the images that an operation already holds instead of
// copies of them. The images keep their rows without gaps, which is all a
// header needs; a header owns nothing and must not outlive its image.
#pragma once

#include <opencv2/core/core_c.h>

#include <cstddef>

#include "vimbra/vimbra.h"

namespace ocelo {

/// The address to put in a header. An image without pixels may have no
/// memory at all; OpenCV refuses a header with a null data pointer as no
/// array, yet treats a header of no pixels as an empty image. Such an image
/// gets an address that nothing reads or writes, as one that cvCreateImage
/// makes for no pixels has, so OpenCV judges it as before.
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

/// A CV_32FC1 matrix header over a float image.
inline CvMat headerOf(IMGFLT& image) {
    return cvMat(image.rows(), image.cols(), CV_32FC1, pixelsOrStandIn(image.data()));
}

}  // namespace ocelo
