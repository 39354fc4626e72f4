// Images of uniformly random pixels for the tests and benchmarks, the same
// for the same seed (or the same state of the generator passed in). Pixels
// are drawn in row-major order.
#pragma once

#include <complex>
#include <cstdint>
#include <random>

#include "vimbra/vimbra.h"

namespace testcommon {

/// Pixels uniform in lo ... hi, drawn from `rng`.
inline IMGGRY randomGrey(int rows, int cols, std::mt19937& rng, int lo = 0, int hi = 255) {
    std::uniform_int_distribution<int> value(lo, hi);
    IMGGRY image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = static_cast<uint8_t>(value(rng));
    return image;
}

/// Pixels uniform in 0 ... 255, drawn from mt19937(seed).
inline IMGGRY randomGrey(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    return randomGrey(rows, cols, rng);
}

/// Red, green and blue each uniform in 0 ... 255, drawn in that order.
inline IMGCOR randomColour(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    IMGCOR image(rows, cols);
    for (int k = 0; k < image.total(); ++k) {
        const auto r = static_cast<uint8_t>(value(rng));
        const auto g = static_cast<uint8_t>(value(rng));
        const auto b = static_cast<uint8_t>(value(rng));
        image.data()[k] = COR{r, g, b};
    }
    return image;
}

/// Each pixel set with probability 1/2.
inline IMGBIN randomBinary(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    IMGBIN image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image.set(i, j, rng() & 1);
    return image;
}

/// Values uniform in [lo, hi), drawn from `rng`.
inline IMGFLT randomFloat(int rows, int cols, std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> value(lo, hi);
    IMGFLT image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = value(rng);
    return image;
}

inline IMGFLT randomFloat(int rows, int cols, unsigned seed, float lo, float hi) {
    std::mt19937 rng(seed);
    return randomFloat(rows, cols, rng, lo, hi);
}

/// Real and imaginary parts each uniform in [lo, hi), the real part drawn first.
inline IMGCPX randomComplex(int rows, int cols, unsigned seed, float lo, float hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    IMGCPX image(rows, cols);
    for (int k = 0; k < image.total(); ++k) {
        const float re = value(rng);
        const float im = value(rng);
        image.data()[k] = std::complex<float>(re, im);
    }
    return image;
}

/// Stacks of such images, plane k drawn from seed first_seed + k.
inline I3DGRY randomGreyStack(int planes, int rows, int cols, unsigned first_seed) {
    I3DGRY stack(planes, rows, cols);
    for (int k = 0; k < planes; ++k) stack(k) = randomGrey(rows, cols, first_seed + k);
    return stack;
}

inline I3DCPX randomComplexStack(int planes, int rows, int cols, unsigned first_seed, float lo, float hi) {
    I3DCPX stack(planes, rows, cols);
    for (int k = 0; k < planes; ++k) stack(k) = randomComplex(rows, cols, first_seed + k, lo, hi);
    return stack;
}

}  // namespace testcommon
