// How a file stores its pixels, read from its own header: its format, its
// channels (alpha included) and the bits of each sample, which the
// library's 8-bit reads do not show.
#pragma once

#include <string>

#include "picture.h"

namespace cli {

struct Storage {
    std::string format = "unknown";  // a token: png, pgm, tga, matrix-text, ...
    int channels = 1;
    int bits = 8;           // of one sample: 1 for bitmaps, 16 for a PGM of maxval 1000
    bool floating = false;  // the samples are floating-point numbers
    bool alpha() const { return channels == 2 || channels == 4; }
};

/// The storage of the file `name` that readPicture has read as `picture`.
/// Netpbm files take the bits their maxval needs (8 up to 255, else 16),
/// MAT-files those of their values' type (64 for doubles), PNG, BMP and
/// TGA files those of their header; text files and the library's own take
/// those of the pixel kind (1, 8, or 32 for float); other formats those of
/// OpenCV's unchanged read.
Storage storageOf(const std::string& name, const Picture& picture);

}  // namespace cli
