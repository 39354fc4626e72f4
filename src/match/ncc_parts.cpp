#include "ncc_parts.h"

#include <cmath>
#include <cstdint>

namespace ocelo {

IMGFLT templateWeights(const IMGGRY& templ, bool mask) {
    const int n = templ.total();
    const uint8_t* pixels = templ.data();
    int64_t sum = 0;
    int64_t counted = 0;
    for (int k = 0; k < n; ++k) {
        if (mask && pixels[k] == 0) continue;
        sum += pixels[k];
        ++counted;
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(counted);

    IMGFLT weights(templ.rows(), templ.cols());
    float* w = weights.data();
    double squares = 0.0;
    for (int k = 0; k < n; ++k) {
        w[k] = (mask && pixels[k] == 0) ? 0.0f : static_cast<float>(pixels[k] - mean);
        squares += static_cast<double>(w[k]) * w[k];
    }
    const double norm = std::sqrt(squares);
    for (int k = 0; k < n; ++k) w[k] = static_cast<float>(w[k] / norm);
    return weights;
}

}  // namespace ocelo
