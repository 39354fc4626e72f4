// Deterministic random operands for the benchmarks.
#pragma once

#include <random>

#include "vimbra/vimbra.h"

namespace bench {

// Fills images from a Mersenne Twister seeded by the caller, so equal sizes and seed repeat the
// same pixels. The distributions' algorithms are left to the standard library, so another one may
// give other values.
inline IMGFLT randomFloat(int rows, int cols, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    IMGFLT image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = value(generator);
    return image;
}

inline IMGCPX randomComplex(int rows, int cols, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    IMGCPX image(rows, cols);
    // Braces evaluate left to right, so the first draw always goes to the first part.
    for (int k = 0; k < image.total(); ++k) image.data()[k] = {value(generator), value(generator)};
    return image;
}

inline IMGGRY randomGrey(int rows, int cols, unsigned seed) {
    std::mt19937 generator(seed);
    // Drawn as int because the standard does not allow uint8_t here; both bounds are included.
    std::uniform_int_distribution<int> value(0, 255);
    IMGGRY image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = static_cast<uint8_t>(value(generator));
    return image;
}

}  // namespace bench
