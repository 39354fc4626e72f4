// Files that OpenCV's readers decode wrongly without saying so.
#pragma once

namespace ocelo {

/// How OpenCV's readers would take the named file.
enum class OpenCvReading {
    Right,        ///< every other file, and one that cannot be opened
    Wrongly,      ///< with wrong pixels and no error: the image library must read it
    GreyAsBlack,  ///< right in colour, black when asked for grey
};

/// Wrongly for the files that OpenCV would hand back with wrong pixels and
/// no error: raw or plain grey and colour Netpbm files whose maxval is not
/// 255 (OpenCV keeps the high byte and ignores the maxval), run-length
/// encoded bitmaps (RLE4, RLE8), and JPEG files that do not end with their
/// end-of-image marker (cut short: OpenCV fills the missing rows with grey).
/// GreyAsBlack for 8-bit Sun raster files without a colour map. Right for
/// every other file.
OpenCvReading howOpenCvReads(const char* name);

}  // namespace ocelo
