#include "ncc_parts.h"

#include <algorithm>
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

namespace {

// The window sums S and S2 are exact integers. The sum of squared deviations
// is (S2 * n - S * S) / n, formed exactly in integers before the one
// division; `Wide` holds S * S (an int64_t for templates of up to 2^23
// pixels, a 128-bit integer beyond).
template <class Wide>
bool fillDenominators(const MATRIZ<int64_t>& values, const MATRIZ<int64_t>& squares, int template_rows,
                      int template_cols, std::vector<double>& denominators) {
    const int rows = values.rows();
    const int cols = values.cols();
    const int top = (template_rows - 1) / 2 + 1;
    const int bottom = template_rows - top;
    const int left = (template_cols - 1) / 2 + 1;
    const int right = template_cols - left;
    const Wide n = static_cast<Wide>(template_rows) * template_cols;
    const double n_real = static_cast<double>(template_rows) * template_cols;

    // Column bounds of every window, read by the table rule: a bound left of
    // the image reads 0 (marked -1), one right of it the last column.
    std::vector<int> first(cols), last(cols);
    for (int j = 0; j < cols; ++j) {
        first[j] = j - left >= 0 ? j - left : -1;
        last[j] = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(j) + right, cols - 1));
    }
    const std::vector<int64_t> zeros(cols, 0);

    denominators.resize(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i) {
        const int r0 = i - top;
        const int r1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + bottom, rows - 1));
        const int64_t* v0 = r0 >= 0 ? values.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* q0 = r0 >= 0 ? squares.data() + static_cast<size_t>(r0) * cols : zeros.data();
        const int64_t* v1 = values.data() + static_cast<size_t>(r1) * cols;
        const int64_t* q1 = squares.data() + static_cast<size_t>(r1) * cols;
        double* out = denominators.data() + static_cast<size_t>(i) * cols;
        for (int j = 0; j < cols; ++j) {
            const int c0 = first[j];
            const int c1 = last[j];
            const int64_t s = v1[c1] - v0[c1] - (c0 >= 0 ? v1[c0] - v0[c0] : 0);
            const int64_t s2 = q1[c1] - q0[c1] - (c0 >= 0 ? q1[c0] - q0[c0] : 0);
            const Wide spread = static_cast<Wide>(s2) * n - static_cast<Wide>(s) * s;
            if (spread < 0) {
                erro("Erro inesperado 1", "");
                return false;
            }
            out[j] = spread == 0 ? 0.0 : epsilon + std::sqrt(static_cast<double>(spread) / n_real);
        }
    }
    return true;
}

}  // namespace

bool windowDenominators(const IMGGRY& image, int template_rows, int template_cols, std::vector<double>& denominators) {
    const MATRIZ<int64_t> values = integral64(image);
    const MATRIZ<int64_t> squares = integral2_64(image);
    if (image.rows() == 0 || image.cols() == 0) {
        denominators.clear();
        return true;
    }
    const int64_t n = static_cast<int64_t>(template_rows) * template_cols;
    if (n <= (int64_t{1} << 23)) {
        return fillDenominators<int64_t>(values, squares, template_rows, template_cols, denominators);
    }
    return fillDenominators<__int128>(values, squares, template_rows, template_cols, denominators);
}

}  // namespace ocelo
