// Grey images of uniformly random pixels, the same for the same seed.
#pragma once

#include <cstdint>
#include <random>

#include "vimbra/vimbra.h"

namespace testcommon {

/// Pixels uniform in 0 ... 255, drawn row by row from mt19937(seed).
inline IMGGRY randomGrey(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    IMGGRY image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = static_cast<uint8_t>(value(rng));
    return image;
}

}  // namespace testcommon
