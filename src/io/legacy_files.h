// The image file calls of OpenCV's old C interface, which OpenCV 4 no longer
// has, rebuilt on its C++ interface with the old behaviour.
#pragma once

#include <opencv2/core/core_c.h>

namespace ocelo {

/// The colour flags of loadImage.
constexpr int kLoadGrey = 0;
constexpr int kLoadColour = 1;

/// Reads an image file as cvLoadImage did: a new 8-bit IplImage with one
/// channel (kLoadGrey) or three in blue, green, red order (kLoadColour), which
/// the caller releases with cvReleaseImage; null when OpenCV cannot read the
/// file (missing, unknown format, damaged) and when it would read it wrongly
/// (see misread_files.h), so that the image library's reader has it.
IplImage* loadImage(const char* name, int flags);

/// Writes an image file as cvSaveImage did, the format chosen by the name's
/// extension: encoded in memory, then put in place of the file whole (a new
/// file beside it, synced and renamed over it), so a failed write leaves the
/// old file as it was. A write that fails (no writer for the extension, a
/// folder that does not exist, no permission, a full disk) throws
/// cv::Exception naming the file.
void saveImage(const char* name, const IplImage* image);

}  // namespace ocelo
