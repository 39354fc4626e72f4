// Value conversions between the image classes.
#include <cmath>

#include "vimbra/imgbin.h"
#include "vimbra/images.h"

namespace {

// Round half to even, whatever the floating-point rounding mode.
uint8_t roundToByte(float value) {
    // The test is negated so that NaN, for which every comparison is false, leaves here;
    // converting it to int further down would be undefined.
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 255.0f) return 255;
    const float below = std::floor(value);
    const float fraction = value - below;
    int rounded = static_cast<int>(below);
    // 2.5 stays 2 because 2 is even, while 3.5 becomes 4. The largest result is 255, from 254.7
    // for example, so the byte cast loses nothing.
    if (fraction > 0.5f || (fraction == 0.5f && (rounded & 1))) ++rounded;
    return static_cast<uint8_t>(rounded);
}

}  // namespace

IMGGRY::IMGGRY(const IMGFLT& source) : Grid(source.rows(), source.cols()) {
    const float* in = source.data();
    uint8_t* out = data();
    for (int k = 0, n = total(); k < n; ++k) out[k] = roundToByte(in[k]);
}

IMGGRY::IMGGRY(const IMGBIN& source) : Grid(source.rows(), source.cols()) {
    for (int i = 0; i < rows(); ++i) {
        const uint32_t* words = source.row(i);
        uint8_t* out = row(i);
        for (int j = 0; j < cols(); ++j) out[j] = (words[j >> 5] & IMGBIN::mask(j)) ? 255 : 0;
    }
}

IMGFLT::IMGFLT(const IMGGRY& source) : Grid(source.rows(), source.cols()) { *this = source; }

IMGFLT& IMGFLT::operator=(const IMGGRY& source) {
    resize(source.rows(), source.cols());
    const uint8_t* in = source.data();
    float* out = data();
    // Each byte value is exact in float, so converting back through roundToByte restores the same
    // image.
    for (int k = 0, n = total(); k < n; ++k) out[k] = in[k];
    return *this;
}
