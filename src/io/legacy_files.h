// The image file calls of OpenCV's old C interface, which OpenCV 4 no longer
// has, rebuilt on its C++ interface with the old behaviour.
#pragma once

#include <opencv2/core.hpp>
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

/// What loadImage copies into its IplImage: the 8-bit matrix, with one
/// channel (kLoadGrey) or three in blue, green, red order (kLoadColour);
/// empty when loadImage gives null.
cv::Mat decodeImage(const char* name, int flags);

/// Writes an image file as cvSaveImage did, the format chosen by the name's
/// extension: encoded in memory (by OpenCV, or by the library itself for the
/// formats whose OpenCV encoders write only to named files, see
/// own_encoders.h), then put in place of the file whole by the image
/// library (vimbra::replaceFileWhole: a regular file is replaced only when
/// the new one is complete, a FIFO or device is written into), so a failed
/// write leaves the old file as it was. A write that fails throws cv::Exception "could not write image
/// file NAME: WHY", WHY being the encoder's refusal (no writer for the
/// extension, a format that does not hold the image) or the system's reason
/// ("No such file or directory", "Permission denied", "No space left on
/// device").
void saveImage(const char* name, const IplImage* image);

}  // namespace ocelo
