// The cv::Mat element type of each image element type.
#pragma once

#include <opencv2/core/hal/interface.h>

#include <complex>
#include <cstdint>

#include "vimbra/cor.h"

namespace ocelo {

// Declared without a body, so an element type with no specialisation below fails to compile
// instead of getting a wrong matrix type.
template <class T>
struct MatType;
template <> struct MatType<uint8_t> { static constexpr int value = CV_8UC1; };
template <> struct MatType<int16_t> { static constexpr int value = CV_16SC1; };
template <> struct MatType<float> { static constexpr int value = CV_32FC1; };
template <> struct MatType<std::complex<float>> { static constexpr int value = CV_32FC2; };
// Holds only while COR is three bytes without padding.
template <> struct MatType<COR> { static constexpr int value = CV_8UC3; };

}  // namespace ocelo
