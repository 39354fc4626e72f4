// Files that OpenCV's readers decode wrongly without saying so.
#pragma once

namespace ocelo {

/// True when the named file is one that OpenCV would hand back with wrong
/// pixels and no error, so that it must go to the image library instead:
/// raw or plain grey and colour Netpbm files whose maxval is not 255 (OpenCV
/// keeps the high byte and ignores the maxval), run-length encoded bitmaps
/// (RLE4, RLE8), and JPEG files that do not end with their end-of-image
/// marker (cut short: OpenCV fills the missing rows with grey). False for
/// every other file, and for one that cannot be opened.
bool openCvMisreads(const char* name);

/// True for an 8-bit Sun raster file without a colour map, which OpenCV reads
/// as black when asked for grey (and correctly when asked for colour, its
/// three channels then equal).
bool openCvReadsGreyAsBlack(const char* name);

}  // namespace ocelo
