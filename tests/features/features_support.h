// Shared pieces of the filter, pyramid and circle-transform tests: images
// made by hand or at random, views of them as OpenCV matrices for the C++
// reference functions, and running a call under either mode of erro.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/opencv_images.h"
#include "common/random_images.h"
#include "common/same_pixels.h"
#include "ocelo.h"

namespace featurestest {

using testcommon::colourFromMat;
using testcommon::greyFromMat;
using testcommon::randomColour;
using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::samePixels;
using testcommon::toCv;
using testcommon::view;

/// Pixel (i, j) = value(i, j), which must lie in 0 ... 255.
inline IMGGRY greyFrom(int rows, int cols, const std::function<int(int, int)>& value) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>(value(i, j));
    return image;
}

using testcommon::RecordErros;
using testcommon::ThrowErros;

}  // namespace featurestest
