/*
 * Makes zero-mean, unit-norm weights from a grey template and turns rows of numerators and window
 * scales into scores. templateWeights passes over the pixels once for the mean, once for the
 * differences and their squares, and once to divide by the norm. The two row functions share
 * nccScore, so a plain score and a best-of-planes score follow the same formula.
 */
#include "ncc_parts.h"

#include <cmath>
#include <cstdint>

#include "row_loop.h"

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
    // With the mask on, pixels 0, 10 and 20 give a mean of 30 / 2 = 15, so differences of 0, -5
    // and 5 and a norm of sqrt(50).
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

OCELO_ROW_LOOP void scoreRow(const float* __restrict numerators, const double* __restrict scales, int count,
                             float* __restrict scores) {
    for (int j = 0; j < count; ++j) scores[j] = nccScore(numerators[j], scales[j]);
}

namespace {

// Written without branches (both stores always made), so that it vectorises.
template <bool Absolute>
void keepBest(const float* __restrict numerators, const double* __restrict scales, int count, int16_t plane,
              float* __restrict best, int16_t* __restrict number) {
    for (int j = 0; j < count; ++j) {
        float score = nccScore(numerators[j], scales[j]);
        if (Absolute) score = std::fabs(score);
        const bool better = score > best[j];
        best[j] = better ? score : best[j];
        number[j] = better ? plane : number[j];
    }
}

}  // namespace

OCELO_ROW_LOOP void keepBestRow(const float* numerators, const double* scales, int count, bool absolute,
                                int16_t plane, float* best, int16_t* number) {
    // Chosen once per row, so that the loop in keepBest has no flag to test for each pixel.
    if (absolute) {
        keepBest<true>(numerators, scales, count, plane, best, number);
    } else {
        keepBest<false>(numerators, scales, count, plane, best, number);
    }
}

}  // namespace ocelo
