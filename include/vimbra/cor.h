// A colour pixel: red, green, blue in bytes 0, 1, 2.
#pragma once

#include <cstdint>

struct COR {
    uint8_t r, g, b;
};

static_assert(sizeof(COR) == 3, "COR must be three bytes without padding");

inline bool operator==(const COR& a, const COR& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(const COR& a, const COR& b) { return !(a == b); }
