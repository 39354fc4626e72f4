// Helpers for the file and camera tests: a scratch directory per test, a
// recording error handler, and small deterministic images.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/scratch_dir.h"
#include "ocelo.h"

namespace iotest {

using testcommon::ScratchDir;

/// Records every report instead of throwing, for the life of the object.
using RecordingHandler = testcommon::RecordErros;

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

inline bool sameGrey(const IMGGRY& a, const IMGGRY& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (int k = 0; k < a.total(); ++k)
        if (a.data()[k] != b.data()[k]) return false;
    return true;
}

inline bool sameColour(const IMGCOR& a, const IMGCOR& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

inline bool sameBinary(const IMGBIN& a, const IMGBIN& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j)
            if (a.get(i, j) != b.get(i, j)) return false;
    return true;
}

}  // namespace iotest
