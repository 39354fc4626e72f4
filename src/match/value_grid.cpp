#include "value_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bridge/pool.h"
#include "row_loop.h"

namespace ocelo {

namespace {

// Levels lie within 2^bits + 1 of 0, so a window of n levels has |S| below
// 2^(bits + 1) n and n S2, S * S below 2^(2 bits + 2) n^2: with
// bits + log2(n) at most 61 both stay below 2^63 and 2^127 (as the integer
// spread formed from them does).
constexpr int kMostBits = 40;
constexpr int kBitsAndTemplate = 61;

int ceilLog2(int64_t n) {
    int bits = 0;
    while (bits < 62 && (int64_t{1} << bits) < n) ++bits;
    return bits;
}

}  // namespace

namespace {

struct Range {
    float lo, hi;
    bool finite;
};

// Four running bounds, so that the loop is not held up by one chain of
// dependent comparisons; an exponent of all ones marks a NaN or an
// infinity.
OCELO_ROW_LOOP Range rangeOf(const float* values, size_t count) {
    float lo[4] = {values[0], values[0], values[0], values[0]};
    float hi[4] = {values[0], values[0], values[0], values[0]};
    uint32_t special = 0;
    for (size_t k = 0; k < count; ++k) {
        const float v = values[k];
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        special |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
        float& low = lo[k % 4];
        float& high = hi[k % 4];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return {std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3])),
            std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3])), special == 0};
}

constexpr int kBandRows = 64;

}  // namespace

bool finiteRange(const IMGFLT& image, float& lo, float& hi) {
    const int rows = image.rows(), cols = image.cols();
    const int bands = (rows + kBandRows - 1) / kBandRows;
    std::vector<Range> found(static_cast<size_t>(bands));
    parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int first = b * kBandRows, end = std::min(rows, first + kBandRows);
            found[static_cast<size_t>(b)] = rangeOf(image.row(first), static_cast<size_t>(end - first) * cols);
        }
    });
    Range all = found[0];
    for (const Range& r : found) all = {std::min(all.lo, r.lo), std::max(all.hi, r.hi), all.finite && r.finite};
    if (!all.finite) return false;
    lo = all.lo;
    hi = all.hi;
    return true;
}

ValueGrid valueGridOf(float lo, float hi, int64_t template_pixels) {
    ValueGrid grid;
    const double low = lo, high = hi;
    if (low == high) {
        // One value: every level is 0. The grid holds the value exactly
        // (its 24 significant bits fall on steps of 2^-7 of its exponent's
        // unit), so that 0 lies on the grid too.
        if (low != 0.0) grid.quantum = std::ldexp(1.0, std::ilogb(low) - 30);
        grid.inverse_quantum = 1.0 / grid.quantum;
        grid.reference = low;
        grid.zero_level = std::llrint(-low * grid.inverse_quantum);
        return grid;
    }
    const int bits = std::min(kMostBits, kBitsAndTemplate - ceilLog2(std::max<int64_t>(template_pixels, 1)));
    const double half = high / 2 - low / 2;
    // 2^exponent is at least twice the half range, so that every value lies
    // within 2^exponent of the reference, which may sit a step off the middle.
    const int exponent = std::ilogb(half) + 2;
    grid.quantum = std::ldexp(1.0, exponent - bits);
    grid.inverse_quantum = std::ldexp(1.0, bits - exponent);
    const double middle = low / 2 + high / 2;
    const double middle_steps = std::nearbyint(middle * grid.inverse_quantum);
    grid.zero_on_grid = std::fabs(middle_steps) < 0x1p52;
    if (grid.zero_on_grid) {
        grid.reference = middle_steps * grid.quantum;
        grid.zero_level = -static_cast<int64_t>(middle_steps);
    } else {
        grid.reference = middle;
    }
    grid.largest_deviation = std::max(high - grid.reference, grid.reference - low);
    return grid;
}

}  // namespace ocelo
