// The cost model that chooses between direct sums and transforms for a
// real convolution, with constants measured on this library's own two
// paths (docs/performance.md tells how).
#pragma once

namespace ocelo {

/// Expected times, in milliseconds on the pool's threads, of the two ways
/// to compute a real convolution of an Ar x Ac operand with a Br x Bc one
/// in mode 'f', 's' or 'v' (in 'v' B no larger than A).
struct ConvCost {
    double direct;
    double transform;
};

ConvCost convCost(int ar, int ac, int br, int bc, char mode);

/// True when the direct sums are expected to be faster.
bool prefersDirect(int ar, int ac, int br, int bc, char mode);

}  // namespace ocelo
