// Helpers for the file and camera tests: a scratch directory per test, a
// recording error handler, and small deterministic images.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/same_pixels.h"
#include "common/scratch_dir.h"
#include "ocelo.h"

namespace iotest {

using testcommon::ScratchDir;

using testcommon::RecordErros;
using testcommon::samePixels;

inline IMGGRY greyRamp(int rows, int cols) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>((i * 37 + j * 11) % 256);
    return image;
}

inline IMGCOR colourRamp(int rows, int cols) {
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            image(i, j) = COR{static_cast<uint8_t>(i * 20), static_cast<uint8_t>(j * 15), static_cast<uint8_t>(200 - i - j)};
    return image;
}

inline IMGBIN checkerboard(int rows, int cols) {
    IMGBIN image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image.set(i, j, ((i / 2) + (j / 3)) % 2 == 0);
    return image;
}

}  // namespace iotest
