// The voting pixels of the circle transform: where the mask is set, with
// the unit direction of the image's gradient there.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "vimbra/vimbra.h"

namespace ocelo {

struct EdgePixel {
    int row;
    int col;
    std::complex<float> unit;  // versor of zkGradiente's value at (row, col)
};

/// The pixels (i, j), i < image rows and j < image cols, whose mask pixel is
/// set, in row-major order, with the unit gradient that versor gives for
/// zkGradiente(image, aperture) there. The mask must have at least the
/// image's rows and columns. OpenCV's refusals (an aperture, an image
/// without pixels) raise cv::Exception.
std::vector<EdgePixel> edgePixels(const IMGGRY& image, const IMGBIN& mask, int aperture);

/// The set pixels among the mask's first rows x cols (at most its own),
/// the ones that vote.
int64_t votingPixels(const IMGBIN& mask, int rows, int cols);

}  // namespace ocelo
