#include "legacy_files.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "bridge/cv_owned.h"

namespace ocelo {

IplImage* loadImage(const char* name, int flags) {
    cv::Mat pixels;
    try {
        // Asking for a reader first keeps OpenCV from warning about every
        // file that is not its own.
        if (!cv::haveImageReader(name)) return nullptr;
        pixels = cv::imread(name, flags == kLoadGrey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return nullptr;  // a file OpenCV cannot decode reads as no image
    }
    if (pixels.empty() || pixels.depth() != CV_8U) return nullptr;

    OwnedImage image(cvCreateImage(cvSize(pixels.cols, pixels.rows), IPL_DEPTH_8U, pixels.channels()));
    const size_t row_bytes = static_cast<size_t>(pixels.cols) * pixels.channels();
    for (int i = 0; i < pixels.rows; ++i) {
        std::memcpy(image->imageData + static_cast<size_t>(i) * image->widthStep, pixels.ptr(i), row_bytes);
    }
    return image.release();
}

void saveImage(const char* name, const IplImage* image) {
    const cv::Mat pixels = cv::cvarrToMat(image);
    bool written = false;
    try {
        written = cv::imwrite(name, pixels);
    } catch (const cv::Exception& e) {
        CV_Error(cv::Error::StsError, std::string("could not write image file ") + name + ": " + e.err);
    }
    if (!written) CV_Error(cv::Error::StsError, std::string("could not write image file ") + name);
}

}  // namespace ocelo
