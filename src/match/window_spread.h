// The scale of a cross-correlation window, 1 / (epsilon + D), from its exact
// sums: D is the root of S2 - S * S / n, formed as (S2 * n - S * S) / n in
// whichever arithmetic holds S2 * n and S * S exactly for the template's n.
#pragma once

#include <cstdint>
#include <limits>

namespace ocelo {

/// Largest pixel value of the grey images: a window of n pixels has
/// S <= kMaxPixel * n and S2 <= kMaxPixel^2 * n.
constexpr int64_t kMaxPixel = 255;

/// Templates of up to this many pixels have S2 * n and S * S below 2^53, so
/// their spreads are exact in double precision.
constexpr int64_t kSpreadExactInDouble = 370000;
static_assert(kMaxPixel * kMaxPixel * kSpreadExactInDouble * kSpreadExactInDouble < (int64_t{1} << 53),
              "S2 * n and S * S must stay below 2^53 for the double-precision spreads");

/// Templates of up to this many pixels have S2 * n and S * S below 2^63, so
/// their spreads fit 64-bit integers; larger ones use 128-bit integers.
constexpr int64_t kSpreadExactIn64 = int64_t{1} << 23;
static_assert(kSpreadExactIn64 <= std::numeric_limits<int64_t>::max() / (kMaxPixel * kMaxPixel) / kSpreadExactIn64,
              "S2 * n and S * S must stay below 2^63 for the 64-bit spreads");

/// For `count` windows of n pixels with sums `sums` (S) and `square_sums`
/// (S2), `scales` = 1 / (epsilon + D), or 0 for a window of constant value
/// (D = 0). False if any window's S2 * n - S * S is negative, which exact
/// sums of one window never give.
bool windowScalesFromSums(const int64_t* sums, const int64_t* square_sums, int count, int64_t n, double* scales);

}  // namespace ocelo
