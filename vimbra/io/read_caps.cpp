/*
 * Works out how much memory an image's pixels need and refuses sides or sizes beyond the caps.
 */
#include "read_caps.h"

namespace vimbra::io {

uint64_t imageBytes(Kind kind, int64_t rows, int64_t cols) {
    const uint64_t r = static_cast<uint64_t>(rows), c = static_cast<uint64_t>(cols);
    switch (kind) {
        case Kind::Grey: return r * c;
        case Kind::Colour: return r * c * 3;
        case Kind::Float: return r * c * 4;
        // Rounds each row up to whole words: 33 columns take 2 words, 8 bytes.
        case Kind::Binary: return r * ((c + 31) / 32) * 4;
    }
    return r * c * 4;
}

Fail checkDims(int64_t rows, int64_t cols, Kind kind) {
    if (rows < 1 || cols < 1 || rows > kMaxSide || cols > kMaxSide) return why::dimensions;
    // Runs after the side check, which rules out negative sides before the unsigned casts.
    if (imageBytes(kind, rows, cols) > kMaxImageBytes) return why::dimensions;
    return nullptr;
}

}  // namespace vimbra::io
