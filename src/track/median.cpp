// Median of a list of floats by Hoare's selection (Wirth's form), in place.
#include <cstddef>
#include <utility>

#include "ocelo/track.h"

float mediana(std::vector<float>& values) {
    if (values.empty()) return 0.0f;
    // Signed indices: j may step to one below l.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(values.size());
    const std::ptrdiff_t k = (n - 1) / 2;
    std::ptrdiff_t l = 0;
    std::ptrdiff_t m = n - 1;
    while (l < m) {
        const float x = values[k];
        std::ptrdiff_t i = l;
        std::ptrdiff_t j = m;
        do {
            while (values[i] < x) ++i;
            while (x < values[j]) --j;
            if (i <= j) {
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < k) l = i;
        if (k < i) m = j;
    }
    return values[k];
}
