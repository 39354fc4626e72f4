#include "unit_weights.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ocelo {

namespace {

// The deviations are taken from the first counted pixel before they are
// summed, so that a large common offset costs no precision in the mean, and
// the mean of what remains is taken out a second time, so that the weights
// sum to 0 within the rounding of their own size rather than of the
// offset's: a window far from the template's level then adds nothing to
// the numerator through the weights' sum.
template <class Pixel, class Counted>
std::vector<double> weightsOf(const Pixel* pixels, int n, Counted counted) {
    std::vector<double> weights(static_cast<size_t>(n), 0.0);
    int first = 0;
    while (first < n && !counted(first)) ++first;
    bool varied = false;
    int64_t count = 0;
    double sum = 0.0;
    const double origin = first < n ? static_cast<double>(pixels[first]) : 0.0;
    for (int k = first; k < n; ++k) {
        if (!counted(k)) continue;
        const double deviation = static_cast<double>(pixels[k]) - origin;
        varied |= deviation != 0.0;
        weights[k] = deviation;
        sum += deviation;
        ++count;
    }
    if (!varied) {
        weights.assign(weights.size(), std::numeric_limits<double>::quiet_NaN());
        return weights;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const double mean = sum / static_cast<double>(count);
        sum = 0.0;
        for (int k = first; k < n; ++k) {
            if (!counted(k)) continue;
            weights[k] -= mean;
            sum += weights[k];
        }
    }
    double squares = 0.0;
    for (double w : weights) squares += w * w;
    const double norm = std::sqrt(squares);
    for (double& w : weights) w /= norm;
    return weights;
}

}  // namespace

std::vector<double> unitWeights(const IMGFLT& templ, bool zero_pixels_out) {
    const float* pixels = templ.data();
    return weightsOf(pixels, templ.total(), [&](int k) { return !zero_pixels_out || pixels[k] != 0.0f; });
}

std::vector<double> unitWeights(const IMGFLT& templ, const IMGGRY& mask) {
    const uint8_t* counts = mask.data();
    return weightsOf(templ.data(), templ.total(), [&](int k) { return counts[k] != 0; });
}

std::vector<double> unitWeights(const IMGGRY& templ, const IMGGRY& mask) {
    const uint8_t* counts = mask.data();
    return weightsOf(templ.data(), templ.total(), [&](int k) { return counts[k] != 0; });
}

std::vector<double> turned(const std::vector<double>& weights) {
    return std::vector<double>(weights.rbegin(), weights.rend());
}

}  // namespace ocelo
