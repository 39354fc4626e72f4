#include "legacy_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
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
        // Some decoders (Radiance HDR) keep their colour channels whatever
        // was asked; the channels are made what the flags promise.
        const int wanted = flags == kLoadGrey ? 1 : 3;
        if (!pixels.empty() && pixels.channels() != wanted) {
            static const int kFromOneThreeFour[2][3] = {{-1, cv::COLOR_BGR2GRAY, cv::COLOR_BGRA2GRAY},
                                                         {cv::COLOR_GRAY2BGR, -1, cv::COLOR_BGRA2BGR}};
            const int ch = pixels.channels();
            const int code = (ch == 1 || ch == 3 || ch == 4) ? kFromOneThreeFour[wanted == 3][ch == 1 ? 0 : ch - 2] : -1;
            if (code < 0) return nullptr;
            cv::Mat converted;
            cv::cvtColor(pixels, converted, code);
            pixels = converted;
        }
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

// OpenCV's encoders of these formats write only to files, and check none of
// their writes (imencode would let them write a file of its own elsewhere and
// read back whatever it holds). They write the new file themselves, which is
// then decoded again before it replaces the target; the first three are
// lossless, so their pixels must come back exactly.
bool encodesToFilesOnly(const std::string& extension, bool& lossless) {
    std::string e;
    for (char c : extension) e += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    lossless = e == ".sr" || e == ".ras" || e == ".pfm";
    return lossless || e == ".hdr" || e == ".pic" || e == ".exr" || e == ".jp2";
}

bool decodesBackTo(const cv::Mat& decoded, const cv::Mat& pixels, bool lossless) {
    if (decoded.empty() || decoded.rows != pixels.rows || decoded.cols != pixels.cols) return false;
    if (!lossless) return true;
    if (decoded.channels() != pixels.channels()) return false;
    cv::Mat expected;
    pixels.convertTo(expected, decoded.depth());
    return cv::norm(expected, decoded, cv::NORM_INF) == 0;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && synced;
}

// Writes through OpenCV's file encoder into `path`, which carries no
// extension of the target's, so that the target's extension is passed on.
bool writeByFile(const std::string& path, const std::string& extension, const cv::Mat& pixels, bool lossless,
                 std::string& why) {
    const std::string named = path + extension;
    bool ok = false;
    try {
        ok = cv::imwrite(named, pixels) && std::rename(named.c_str(), path.c_str()) == 0;
        ok = ok && decodesBackTo(cv::imread(path, cv::IMREAD_UNCHANGED), pixels, lossless);
        // The descriptor that the caller syncs is the file that was renamed over.
        ok = ok && syncFile(path);
        if (!ok) why = "the encoder's output is incomplete";
    } catch (const cv::Exception& e) {
        why = e.err;
    }
    std::remove(named.c_str());
    return ok;
}

[[noreturn]] void failWrite(const std::string& name, const std::string& why) {
    CV_Error(cv::Error::StsError, "could not write image file " + name + (why.empty() ? "" : ": " + why));
}

}  // namespace

void saveImage(const char* name, const IplImage* image) {
    const cv::Mat pixels = cv::cvarrToMat(image);
    const std::string extension = extensionOf(name);
    std::string why;
    bool lossless = false;
    if (encodesToFilesOnly(extension, lossless)) {
        const auto fill = [&](int, const std::string& path) {
            return writeByFile(path, extension, pixels, lossless, why);
        };
        if (vimbra::io::replaceFileBy(name, fill)) failWrite(name, why);
        return;
    }
    // Encoded in memory, because OpenCV's file encoders do not all check
    // their writes; the bytes then replace the file only when all are on disk.
    std::vector<uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = cv::imencode(extension, pixels, bytes);
    } catch (const cv::Exception& e) {
        failWrite(name, e.err);
    }
    if (!encoded) failWrite(name, "");
    if (vimbra::io::replaceFile(name, bytes)) failWrite(name, "");
}

}  // namespace ocelo
