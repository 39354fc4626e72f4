// OpenCV's Gaussian halving of image-library images, for pyrdown and for the
// pyramid layout, which checks the memory of all its levels once.
#pragma once

#include "vimbra/vimbra.h"

namespace ocelo {

/// An image of rows / 2 x cols / 2; empty for fewer than 2 rows or columns.
IMGGRY halve(IMGGRY image);
IMGCOR halve(IMGCOR image);

}  // namespace ocelo
