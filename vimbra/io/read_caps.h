// The caps on image sides and sizes that every file reader checks before it
// allocates (the reasons for a refusal are in decoded.h).
#pragma once

#include <cstdint>

#include "decoded.h"

// The largest decoded image, in bytes of its pixel kind. Fuzzing builds pass a
// lower value so that every input runs quickly.
#ifndef VIMBRA_IO_MAX_BYTES
#define VIMBRA_IO_MAX_BYTES (uint64_t{1} << 30)
#endif

namespace vimbra::io {

/// Largest accepted side of an image, in pixels.
constexpr int64_t kMaxSide = int64_t{1} << 16;

/// Largest accepted image, in bytes of memory that its pixels take.
constexpr uint64_t kMaxImageBytes = VIMBRA_IO_MAX_BYTES;

/// The bytes that rows × cols pixels of `kind` take in memory (the binary
/// image packs each row into 32-bit words). Sides must already be within
/// kMaxSide, so the product does not overflow.
uint64_t imageBytes(Kind kind, int64_t rows, int64_t cols);

/// Null when both sides lie in 1…kMaxSide and the image fits kMaxImageBytes;
/// why::dimensions otherwise.
Fail checkDims(int64_t rows, int64_t cols, Kind kind);

}  // namespace vimbra::io
