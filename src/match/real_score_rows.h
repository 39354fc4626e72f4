// The score rows of the float and masked cross-correlations: numerators in
// double precision from double-precision transforms, and the correction
// that gives windows reaching past the image's edges their 0-valued
// outside pixels when the transforms saw the values less a reference.
#pragma once

#include <cstdint>
#include <vector>

#include "template_placement.h"

namespace ocelo {

/// N * scale, clamped to [-1, 1], as a float; a scale of 0 marks a window of
/// constant value, which scores 0 unless N is not a number (a template of
/// norm 0, NaN everywhere). Free of branches, so that loops over it
/// vectorise: a finite N times 0 is +0 or -0, and adding +0 makes it +0.
inline float realScore(double numerator, double scale) {
    const float score = static_cast<float>(numerator * scale) + 0.0f;
    const float below_one = 1.0f < score ? 1.0f : score;
    return below_one < -1.0f ? -1.0f : below_one;
}

/// realScore for `count` numerators and scales, into `scores`.
void scoreRealRow(const double* numerators, const double* scales, int count, float* scores);

/// For `count` pixels, the score of plane `plane` (its modulus if
/// `absolute`) replaces `best`, and `plane` replaces `number`, where it is
/// strictly greater: among equal scores the lower plane stays, and a score
/// that is not a number never wins.
void keepBestRealRow(const double* numerators, const double* scales, int count, bool absolute, int16_t plane,
                     float* best, int16_t* number);

/// The transforms correlate the template with the image's values less c,
/// and with 0 outside the image; a window reaching past the edges needs c
/// times the weights' sum over its inside pixels added back, so that its
/// outside pixels count as 0 rather than as -c. Inside the image the
/// weights' whole sum, 0, needs nothing.
class OutsideCorrection {
public:
    OutsideCorrection(const std::vector<double>& weights, const TemplatePlacement& placement, int template_rows,
                      int template_cols, int image_cols, double reference);

    /// Adds the correction to the numerators of row i.
    void apply(int i, double* numerators) const;

private:
    TemplatePlacement placement_;
    RectSums<double> sums_;
    int image_cols_;
    double reference_;
};

}  // namespace ocelo
