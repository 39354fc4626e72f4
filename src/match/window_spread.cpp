#include "window_spread.h"

#include <cmath>
#include <cstring>

#include "row_loop.h"
#include "vimbra/vimbra.h"

namespace ocelo {

namespace {

// 1 / (epsilon + D) from a window's S2 * n - S * S, which is exactly 0 for a
// constant window: that gets 0 times the finite reciprocal of epsilon, so
// the loops stay free of branches.
inline double scaleOf(double spread, double inverse_n) {
    const double reciprocal = 1.0 / (epsilon + std::sqrt(spread * inverse_n));
    return reciprocal * static_cast<double>(spread != 0.0);
}

// A non-negative integer below 2^52 as a double, exactly: its bits under
// the exponent of 2^52, less 2^52. Unlike the plain conversion, which has
// no packed form before AVX-512, this vectorises.
inline double smallToDouble(int64_t value) {
    const uint64_t bits = static_cast<uint64_t>(value) | 0x4330000000000000u;
    double shifted;
    std::memcpy(&shifted, &bits, sizeof shifted);
    return shifted - 0x1p52;
}

static_assert(kMaxPixel * kMaxPixel * kSpreadExactInDouble < (int64_t{1} << 52),
              "S and S2 of the double-precision path must convert through smallToDouble");

// Scales for templates of up to kSpreadExactInDouble pixels, whose S and S2
// are at most 65025 * n, far below 2^52, and whose spreads are exact in
// double. A spread is negative exactly when its sign bit is set (x - x is
// +0), and gathering the sign bits, unlike a comparison, vectorises. False
// if any spread is negative.
OCELO_ROW_LOOP bool scalesInDouble(const int64_t* s, const int64_t* s2, int cols, int64_t n, double* scales) {
    const double nd = static_cast<double>(n);
    const double inverse_n = 1.0 / nd;
    uint64_t signs = 0;
    for (int j = 0; j < cols; ++j) {
        const double sd = smallToDouble(s[j]);
        const double spread = smallToDouble(s2[j]) * nd - sd * sd;
        uint64_t bits;
        std::memcpy(&bits, &spread, sizeof bits);
        signs |= bits;
        scales[j] = scaleOf(spread, inverse_n);
    }
    return (signs >> 63) == 0;
}

// The same for larger templates, the spreads formed in the integer type
// `Wide`: int64_t up to kSpreadExactIn64 pixels, a 128-bit integer beyond,
// which holds S2 * n and S * S for any 64-bit sums.
template <class Wide>
bool scalesInIntegers(const int64_t* s, const int64_t* s2, int cols, int64_t n, double* scales) {
    const double inverse_n = 1.0 / static_cast<double>(n);
    bool negative = false;
    for (int j = 0; j < cols; ++j) {
        const Wide spread = static_cast<Wide>(s2[j]) * n - static_cast<Wide>(s[j]) * s[j];
        negative |= spread < 0;
        scales[j] = scaleOf(static_cast<double>(spread), inverse_n);
    }
    return !negative;
}

}  // namespace

bool windowScalesFromSums(const int64_t* sums, const int64_t* square_sums, int count, int64_t n, double* scales) {
    if (n <= kSpreadExactInDouble) return scalesInDouble(sums, square_sums, count, n, scales);
    if (n <= kSpreadExactIn64) return scalesInIntegers<int64_t>(sums, square_sums, count, n, scales);
    return scalesInIntegers<__int128>(sums, square_sums, count, n, scales);
}

}  // namespace ocelo
