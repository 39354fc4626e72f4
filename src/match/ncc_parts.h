// The pieces that the single- and multi-template cross-correlations share:
// normalised template weights, the per-window denominators from the
// summed-area tables, and the score formula.
#pragma once

#include <vector>

#include "vimbra/vimbra.h"

namespace ocelo {

/// Zero-mean, unit-norm weights of a template, element by element in its own
/// order. In mask mode pixels of value 0 get weight 0 and stay out of the
/// mean. A template of norm 0 gives weights that are not numbers.
IMGFLT templateWeights(const IMGGRY& templ, bool mask);

/// Per window of a Tr x Tc template over each image pixel (the template's
/// pixel ((Tr - 1) / 2, (Tc - 1) / 2) over the pixel, pixels outside the image
/// counting as 0): epsilon + D, D the root of the window's sum of squared
/// deviations from its mean, from exact 64-bit window sums; 0 marks a window
/// of constant value. Row-major, the image's size. False after a report.
bool windowDenominators(const IMGGRY& image, int template_rows, int template_cols, std::vector<double>& denominators);

/// The score of a numerator over its window's denominator: (epsilon + N) /
/// denominator; a constant window scores 0 unless N is not a number.
inline float nccScore(float numerator, double denominator) {
    if (denominator == 0.0) return numerator != numerator ? numerator : 0.0f;
    return static_cast<float>((epsilon + numerator) / denominator);
}

}  // namespace ocelo
