// What the exact masked cross-correlations of one template and of a stack
// share: the rule for a mask, the transforms of an image's values and
// squares correlated with the mask, and the scores of one template's
// numerators against those window sums.
#pragma once

#include <cstdint>
#include <vector>

#include "real_spectrum.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// What a window's counted pixels' spread needs beyond the two
/// correlations, and the rule for a window of one value.
struct MaskRule {
    int64_t counted;     // n, the mask's pixels
    double reference;    // c, subtracted from the image's values
    bool exact;          // the grey form: sums rounded to the integers they are
    double flat_spread;  // the float form: spreads up to this count as 0
};

/// The mask's rule for a grey image: c = 0, sums exact.
MaskRule greyMaskRule(const IMGGRY& mask);

/// The mask's rule for a float image whose values lie in [lo, hi].
MaskRule realMaskRule(const IMGGRY& mask, float lo, float hi);

/// The mask's pixels as weights 1 and 0, in its own order.
std::vector<double> maskCounts(const IMGGRY& mask);

/// `values` holds the spectrum of the image's values less the rule's
/// reference; `sums` and `square_sums` become the correlations with the
/// mask of those values and of their squares (`mask_spectrum` is work
/// space). `values` is left as it was unless it is `sums` itself.
void correlateWithMask(const IMGGRY& image, const IMGGRY& mask, const MaskRule& rule, RealBuffer& mask_spectrum,
                       const CvMat* values, CvMat* sums, CvMat* square_sums);
void correlateWithMask(const IMGFLT& image, const IMGGRY& mask, const MaskRule& rule, RealBuffer& mask_spectrum,
                       const CvMat* values, CvMat* sums, CvMat* square_sums);

/// The same with the mask's spectrum (of its turned counts) already made;
/// `window_y` is the mask's rows / 2.
void correlateWithMaskSpectrum(const IMGGRY& image, int window_y, const MaskRule& rule, const CvMat* mask_spectrum,
                               const CvMat* values, CvMat* sums, CvMat* square_sums);
void correlateWithMaskSpectrum(const IMGFLT& image, int window_y, const MaskRule& rule, const CvMat* mask_spectrum,
                               const CvMat* values, CvMat* sums, CvMat* square_sums);

/// The rows x cols scores into `scores`, from the template's numerators
/// (the image's correlation with the turned weights), the window sums of
/// correlateWithMask and the weights themselves (zero-mean, unit-norm over
/// the counted pixels, 0 elsewhere, in the template's own order), whose
/// sums over the pixels inside give back the outside pixels as 0 at the
/// edges. Rows are scored by bands over the pool.
void maskedScoreRows(const CvMat* numerators, const CvMat* sums, const CvMat* square_sums,
                     const std::vector<double>& weights, const std::vector<double>& counts, const MaskRule& rule,
                     int rows, int cols, int template_rows, int template_cols, float* scores);

}  // namespace ocelo
