// The Sobel gradient as a complex image, imaginary axis up the image.
#include <opencv2/imgproc/imgproc_c.h>

#include <complex>
#include <cstddef>
#include <cstdint>

#include "bridge/cv_owned.h"
#include "ocelo/features.h"
#include "ocelo/image_conversions.h"

namespace {

const int16_t* row16(const IplImage* image, int i) {
    return reinterpret_cast<const int16_t*>(image->imageData + static_cast<size_t>(i) * image->widthStep);
}

}  // namespace

IMGCPX zkGradiente(IMGGRY image, int aperture) {
    IMGCPX gradient(image.rows(), image.cols());
    ocelo::OwnedImage source(IMGGRY2zk(image));
    const CvSize size = cvGetSize(source.get());
    ocelo::OwnedImage gx(cvCreateImage(size, IPL_DEPTH_16S, 1));
    ocelo::OwnedImage gy(cvCreateImage(size, IPL_DEPTH_16S, 1));
    cvSobel(source.get(), gx.get(), 1, 0, aperture);
    cvSobel(source.get(), gy.get(), 0, 1, aperture);
    for (int i = 0; i < image.rows(); ++i) {
        const int16_t* x = row16(gx.get(), i);
        const int16_t* y = row16(gy.get(), i);
        std::complex<float>* out = gradient.row(i);
        // Negated as an int, so that -32768 becomes 32768 exactly.
        for (int j = 0; j < image.cols(); ++j) out[j] = {static_cast<float>(x[j]), static_cast<float>(-int{y[j]})};
    }
    return gradient;
}
