// Which formats the library encodes itself, and the depth each is given
// first, by cv::imwrite's rule: a depth that the encoder does not hold is
// saturated into 8 bits.
#include <string>

#include "own_encoders.h"

namespace ocelo {

namespace {

enum class FileOnly { None, Pfm, SunRaster, Radiance, Jpeg2000, Exr };

FileOnly formatOf(const std::string& extension) {
    std::string e;
    for (char c : extension) e += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (e == ".pfm") return FileOnly::Pfm;
    if (e == ".sr" || e == ".ras") return FileOnly::SunRaster;
    if (e == ".hdr" || e == ".pic") return FileOnly::Radiance;
    if (e == ".jp2") return FileOnly::Jpeg2000;
    if (e == ".exr") return FileOnly::Exr;
    return FileOnly::None;
}

bool holdsDepth(FileOnly format, int depth) {
    switch (format) {
        case FileOnly::Pfm: return true;  // every depth becomes float, unscaled
        case FileOnly::Radiance: return depth != CV_64F;
        case FileOnly::Jpeg2000: return depth == CV_8U || depth == CV_16U;
        default: return depth == CV_8U;
    }
}

}  // namespace

bool isFileOnlyFormat(const std::string& extension) { return formatOf(extension) != FileOnly::None; }

void encodeFileOnlyFormat(const std::string& extension, const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const FileOnly format = formatOf(extension);
    if (format == FileOnly::None) CV_Error(cv::Error::StsBadArg, "no encoder of the library's own for " + extension);
    const int channels = pixels.channels();
    if (pixels.empty() || (channels != 1 && channels != 3 && channels != 4)) {
        CV_Error(cv::Error::StsBadArg, "an image file holds 1, 3 or 4 channels");
    }
    // EXR takes float data only, as OpenCV's writer does (it refuses the
    // 8-bit images that the image classes give, rather than convert them).
    if (format == FileOnly::Exr) return encodeExr(pixels, out);
    cv::Mat held = pixels;
    if (!holdsDepth(format, pixels.depth())) pixels.convertTo(held, CV_8U);
    switch (format) {
        case FileOnly::Pfm: return encodePfm(held, out);
        case FileOnly::SunRaster: return encodeSunRaster(held, out);
        case FileOnly::Radiance: return encodeRadiance(held, out);
        case FileOnly::Jpeg2000: return encodeJpeg2000(held, out);
        default: break;
    }
}

}  // namespace ocelo
