// The arithmetic of the memory estimates, and the check that every
// operation makes at its top.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ocelo {

/// Saturating arithmetic on byte counts: sizes of int operands multiplied
/// out can pass 2^64, and a saturated count is refused like any too large.
constexpr uint64_t kSaturated = ~uint64_t{0};

inline uint64_t times(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kSaturated / b ? kSaturated : a * b;
}

inline uint64_t times(std::initializer_list<uint64_t> factors) {
    uint64_t product = 1;
    for (uint64_t f : factors) product = times(product, f);
    return product;
}

inline uint64_t plus(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

inline uint64_t plus(std::initializer_list<uint64_t> terms) {
    uint64_t sum = 0;
    for (uint64_t t : terms) sum = plus(sum, t);
    return sum;
}

/// A side as a count: negative sides hold nothing.
inline uint64_t side(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

/// Bytes of the rows x cols transform buffer of `element` bytes that the
/// frequency-domain code makes for at least rows x cols elements (the
/// optimal transform sizes), 0 when either side is not positive.
uint64_t transformBufferBytes(long long rows, long long cols, uint64_t element);

/// The scratch that the split 2-D transform of such a buffer keeps per
/// worker (blocks of gathered columns and OpenCV's own 1-D buffers), times
/// the workers of the pool; 0 for a buffer that one cvDFT call transforms.
uint64_t transformScratchBytes(long long rows, long long cols);

/// zkCabeNaMemoria: true when `bytes` fit the limit, else the report, with
/// ": " and `what` after it when `what` is not empty.
bool withinBudget(const char* operation, uint64_t bytes, const std::string& what = "");

}  // namespace ocelo
