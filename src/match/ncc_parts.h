// The pieces that the single- and multi-template cross-correlations share:
// normalised template weights, the per-window scales, and the score formula.
#pragma once

#include "vimbra/vimbra.h"
#include "window_scales.h"

namespace ocelo {

/// Zero-mean, unit-norm weights of a template, element by element in its own
/// order. In mask mode pixels of value 0 get weight 0 and stay out of the
/// mean. A template of norm 0 gives weights that are not numbers.
IMGFLT templateWeights(const IMGGRY& templ, bool mask);

/// The score of a numerator N over its window: (epsilon + N) / (epsilon + D),
/// given as `scale` = 1 / (epsilon + D), clamped to [-1, 1]; a scale of 0
/// marks a window of constant value, which scores 0 unless N is not a
/// number. Free of branches, so that loops over it vectorise: a finite N
/// times 0 is +0 or -0, and adding +0 makes it +0.
inline float nccScore(float numerator, double scale) {
    const float score = static_cast<float>((epsilon + numerator) * scale) + 0.0f;
    // A window equal to the template up to brightness and contrast scores 1
    // only up to the rounding of the single-precision numerator, which can
    // overshoot. Both comparisons are false for a NaN, which passes through.
    const float below_one = 1.0f < score ? 1.0f : score;
    return below_one < -1.0f ? -1.0f : below_one;
}

/// nccScore for `count` numerators and scales, into `scores`.
void scoreRow(const float* numerators, const double* scales, int count, float* scores);

/// For `count` pixels, the score of plane `plane` from its numerators and
/// the window scales (its modulus if `absolute`) replaces `best` and `plane`
/// replaces `number` where it is strictly greater: among equal scores the
/// lower plane stays, and a score that is not a number never wins.
void keepBestRow(const float* numerators, const double* scales, int count, bool absolute, int16_t plane, float* best,
                 int16_t* number);

}  // namespace ocelo
