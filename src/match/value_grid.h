// How the float cross-correlations hold an image's values. The transforms
// see each value less a reference value c near the middle of the image's
// range, so that their rounding, which scales with the magnitude of what
// they transform, follows the image's spread rather than its offset. The
// window sums see the same differences as integers k = round((v - c) / q)
// on a grid of a power of two q, 2^-bits of the largest difference, so that
// they are exact and a window of constant value has a spread of exactly 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vimbra/vimbra.h"

namespace ocelo {

struct ValueGrid {
    double reference = 0.0;        ///< c
    double quantum = 1.0;          ///< q, a power of two
    double inverse_quantum = 1.0;  ///< 1 / q
    double largest_deviation = 0.0;  ///< max |v - c| over the image
    /// Whether the value 0 (what pixels outside the image count as) lies on
    /// the grid, at level zero_level = -c / q. When it does not, c is more
    /// than 2^52 grid steps from 0 while every value lies within 2^bits
    /// steps of c: no value of the image is 0.
    bool zero_on_grid = true;
    int64_t zero_level = 0;
};

/// The level of value v: round((v - c) / q).
inline int64_t levelOf(float v, const ValueGrid& grid) {
    return std::llrint((static_cast<double>(v) - grid.reference) * grid.inverse_quantum);
}

/// The smallest and largest value of an image with pixels; false (and
/// nothing set) if any of them is NaN or infinite. In bands of rows over
/// the pool.
bool finiteRange(const IMGFLT& image, float& lo, float& hi);

/// The grid for an image whose values lie in lo ... hi, scored with a
/// template of `template_pixels` pixels: as many bits below the largest
/// difference (at most 40) as keep a window's sum of levels within 64 bits
/// and n times its sum of squared levels within 127 bits.
ValueGrid valueGridOf(float lo, float hi, int64_t template_pixels);

}  // namespace ocelo
