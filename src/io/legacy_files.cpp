#include "legacy_files.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bridge/cv_owned.h"
#include "misread_files.h"
#include "own_encoders.h"
#include "vimbra/file_write.h"

namespace ocelo {

cv::Mat decodeImage(const char* name, int flags) {
    cv::Mat pixels;
    try {
        // Asking for a reader first keeps OpenCV from warning about every
        // file that is not its own.
        if (!cv::haveImageReader(name)) return {};
        // What OpenCV would decode wrongly it is not given at all.
        const OpenCvReading reading = howOpenCvReads(name);
        if (reading == OpenCvReading::Wrongly) return {};
        // A grey Sun raster without a colour map is read in colour, where
        // OpenCV gets its pixels right, and made grey below.
        const bool grey = flags == kLoadGrey && reading != OpenCvReading::GreyAsBlack;
        pixels = cv::imread(name, grey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
        // Some decoders (Radiance HDR) keep their colour channels whatever
        // was asked; the channels are made what the flags promise.
        const int wanted = flags == kLoadGrey ? 1 : 3;
        if (!pixels.empty() && pixels.channels() != wanted) {
            static const int kFromOneThreeFour[2][3] = {{-1, cv::COLOR_BGR2GRAY, cv::COLOR_BGRA2GRAY},
                                                         {cv::COLOR_GRAY2BGR, -1, cv::COLOR_BGRA2BGR}};
            const int ch = pixels.channels();
            const int code = (ch == 1 || ch == 3 || ch == 4) ? kFromOneThreeFour[wanted == 3][ch == 1 ? 0 : ch - 2] : -1;
            if (code < 0) return {};
            cv::Mat converted;
            cv::cvtColor(pixels, converted, code);
            pixels = converted;
        }
    } catch (const cv::Exception&) {
        return {};  // a file OpenCV cannot decode reads as no image
    }
    if (pixels.depth() != CV_8U) return {};
    return pixels;
}

IplImage* loadImage(const char* name, int flags) {
    cv::Mat pixels = decodeImage(name, flags);
    if (pixels.empty()) return nullptr;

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
    std::vector<uint8_t> bytes;
    std::string refused;
    bool encoded = false;
    try {
        // Rows without gaps: OpenCV's PAM encoder reads a padded row's
        // pixels from the wrong places (an IplImage pads rows to 4 bytes).
        cv::Mat pixels = cv::cvarrToMat(image);
        if (!pixels.isContinuous()) pixels = pixels.clone();
        const std::string extension = extensionOf(name);
        // Every format is encoded in memory: OpenCV's file encoders check
        // none of their writes, and some of them write nothing but named
        // files. The bytes then replace the file only whole.
        if (isFileOnlyFormat(extension)) {
            encodeFileOnlyFormat(extension, pixels, bytes);
            encoded = true;
        } else {
            encoded = cv::imencode(extension, pixels, bytes);
        }
    } catch (const cv::Exception& e) {
        refused = e.err;
    }
    if (!encoded) failWrite(name, refused);
    std::string reason;
    if (!vimbra::replaceFileWhole(name, bytes.data(), bytes.size(), reason)) failWrite(name, reason);
}

}  // namespace ocelo
