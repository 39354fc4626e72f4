// Little- and big-endian integers read from and appended to byte buffers,
// and the white space of the text headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vimbra::io {

/// The white space of C's "C" locale, whatever locale the program has set:
/// headers are bytes, not text in the user's language.
inline bool isAsciiSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline uint16_t u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint16_t u16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t u32le(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline int32_t i32le(const uint8_t* p) {
    const uint32_t u = u32le(p);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
inline float f32le(const uint8_t* p) {
    const uint32_t u = u32le(p);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
inline double f64le(const uint8_t* p) {
    const uint64_t u = uint64_t{u32le(p)} | (uint64_t{u32le(p + 4)} << 32);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xFFFFu);
    put16le(out, v >> 16);
}
inline void putf32le(std::vector<uint8_t>& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    put32le(out, u);
}
inline void putText(std::vector<uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

}  // namespace vimbra::io
