// The arithmetic of the memory plans: byte counts that saturate rather than
// wrap (claimed sizes multiplied out can pass 2^64), and the peak of a piece
// of work told step by step, as its code runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace cli {

constexpr uint64_t kSaturatedBytes = ~uint64_t{0};

inline uint64_t sum(std::initializer_list<uint64_t> terms) {
    uint64_t total = 0;
    for (uint64_t t : terms) total = total > kSaturatedBytes - t ? kSaturatedBytes : total + t;
    return total;
}

inline uint64_t product(std::initializer_list<uint64_t> factors) {
    uint64_t total = 1;
    for (uint64_t f : factors) {
        if (f == 0) return 0;
        total = total > kSaturatedBytes / f ? kSaturatedBytes : total * f;
    }
    return total;
}

/// A side or count as a factor: negative ones hold nothing.
inline uint64_t count(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

/// The peak of a piece of work, told in the order its code holds memory:
/// keep() for what stays until the work ends (or until drop()), during() for
/// what a step holds beside that and gives back when it ends.
class WorkPlan {
public:
    void keep(uint64_t bytes) {
        held_ = sum({held_, bytes});
        peak_ = std::max(peak_, held_);
    }
    void drop(uint64_t bytes) { held_ = held_ > bytes ? held_ - bytes : 0; }
    void during(uint64_t bytes) { peak_ = std::max(peak_, sum({held_, bytes})); }

    uint64_t peak() const { return peak_; }

private:
    uint64_t held_ = 0;
    uint64_t peak_ = 0;
};

}  // namespace cli
