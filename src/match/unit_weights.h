// Zero-mean, unit-norm template weights in double precision, for the float
// and masked cross-correlations.
#pragma once

#include <vector>

#include "vimbra/vimbra.h"

namespace ocelo {

/// The weights of a float template in its own (row-major) order. With
/// `zero_pixels_out`, pixels of value 0 get weight 0 and stay out of the
/// mean. Every weight is NaN when the counted pixels are all equal, or none
/// is counted: a template of norm 0.
std::vector<double> unitWeights(const IMGFLT& templ, bool zero_pixels_out);

/// The same with the pixels counted where `mask` (of the template's size)
/// is not 0; the others get weight 0, whatever their value.
std::vector<double> unitWeights(const IMGFLT& templ, const IMGGRY& mask);
std::vector<double> unitWeights(const IMGGRY& templ, const IMGGRY& mask);

/// The weights in reverse order: the template turned by 180 degrees, which
/// a convolution needs in order to correlate.
std::vector<double> turned(const std::vector<double>& weights);

}  // namespace ocelo
