#include "legacy_files.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "bridge/cv_owned.h"
#include "misread_files.h"
#include "vimbra/io/file_bytes.h"

namespace ocelo {

IplImage* loadImage(const char* name, int flags) {
    cv::Mat pixels;
    try {
        // Asking for a reader first keeps OpenCV from warning about every
        // file that is not its own.
        if (!cv::haveImageReader(name)) return nullptr;
        // What OpenCV would decode wrongly it is not given at all.
        if (openCvMisreads(name)) return nullptr;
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

namespace {

// The extension that chooses OpenCV's encoder, with its dot: what follows the
// last dot of the last path component ("" when there is none).
std::string extensionOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.substr(dot);
}

[[noreturn]] void failWrite(const std::string& name, const std::string& why) {
    CV_Error(cv::Error::StsError, "could not write image file " + name + (why.empty() ? "" : ": " + why));
}

}  // namespace

void saveImage(const char* name, const IplImage* image) {
    const cv::Mat pixels = cv::cvarrToMat(image);
    // Encoded in memory, because OpenCV's file encoders do not all check
    // their writes; the bytes then replace the file only when all are on disk.
    std::vector<uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = cv::imencode(extensionOf(name), pixels, bytes);
    } catch (const cv::Exception& e) {
        failWrite(name, e.err);
    }
    if (!encoded) failWrite(name, "");
    if (vimbra::io::replaceFile(name, bytes)) failWrite(name, "");
}

}  // namespace ocelo
