// The Sobel gradient as a complex image, imaginary axis up the image.
#include <opencv2/imgproc/imgproc_c.h>

#include <complex>
#include <cstddef>
#include <vector>

#include "features/image_headers.h"
#include "ocelo/features.h"

namespace {

// A float header of rows x cols over the result's memory, starting `offset`
// floats into each row: the two derivatives land in the two halves of every
// complex row, so no image-sized buffer is made besides the result.
IplImage halfRows(IMGCPX& result, int offset) {
    IplImage header;
    cvInitImageHeader(&header, cvSize(result.cols(), result.rows()), IPL_DEPTH_32F, 1);
    float* first = reinterpret_cast<float*>(result.data());
    // An image without elements has no memory to offset into.
    cvSetData(&header, first ? first + offset : ocelo::pixelsOrStandIn(nullptr),
              static_cast<int>(static_cast<size_t>(result.cols()) * sizeof(std::complex<float>)));
    return header;
}

}  // namespace

IMGCPX zkGradiente(IMGGRY image, int aperture) {
    IMGCPX gradient;
    // Every element is written below.
    gradient.resizeUninitialised(image.rows(), image.cols());
    const int cols = gradient.cols();
    IplImage source = ocelo::headerOf(image);
    IplImage gx = halfRows(gradient, 0);
    IplImage gy = halfRows(gradient, cols);
    // Float derivatives: 8-bit data through the 7 x 7 kernel reach 163,200,
    // beyond 16 bits; every value is a whole number below 2^24, so exact.
    cvSobel(&source, &gx, 1, 0, aperture);
    cvSobel(&source, &gy, 0, 1, aperture);

    // Each row holds Gx then Gy; it is interleaved through a copy of the row.
    // Adding +0 and subtracting from +0 turn OpenCV's -0 into +0, so that a
    // zero derivative is +0 on both axes, as the 16-bit derivatives gave.
    std::vector<float> row(2 * static_cast<size_t>(cols));
    for (int i = 0; i < gradient.rows(); ++i) {
        std::complex<float>* out = gradient.row(i);
        const float* in = reinterpret_cast<const float*>(out);
        row.assign(in, in + 2 * static_cast<size_t>(cols));
        const float* x = row.data();
        const float* y = row.data() + cols;
        for (int j = 0; j < cols; ++j) out[j] = {x[j] + 0.0f, 0.0f - y[j]};
    }
    return gradient;
}
