// The frequency-domain operations' estimates, for the checks at their tops
// (the exported zkMemoria... functions are these).
#pragma once

#include <cstdint>

namespace ocelo {

uint64_t convBytes(int ar, int ac, int br, int bc, char mode, bool complex);
uint64_t convValidBytes(int ar, int ac, int br, int bc, bool complex);

/// `images`: the IMGCPX form, which also copies both operands into matrices.
uint64_t spomfBytes(int ar, int ac, int br, int bc, char mode, bool images);

/// A kernel stack of `planes` planes of plane_rows x plane_cols results,
/// with transforms of at least transform_rows x transform_cols.
uint64_t stackBytes(long long transform_rows, long long transform_cols, int planes, long long plane_rows,
                    long long plane_cols);

}  // namespace ocelo
