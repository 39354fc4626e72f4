// The conversion rules between pixel kinds, written out plainly for the
// tests: each image type to the others, pixel by pixel.
#pragma once

#include <cmath>
#include <string>
#include <variant>

#include "io_support.h"

namespace io_test {

inline uint8_t greyOfFloat(float v) {
    // NaN needs its own test: it compares false with everything, so it would pass both range
    // checks and reach a cast that is undefined for it.
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 255) return 255;
    // Here v lies strictly between 0 and 255, so the rounded value fits a byte. In the default
    // rounding mode 0.5 gives 0, 1.5 gives 2 and 254.5 gives 254.
    return static_cast<uint8_t>(std::nearbyint(v));  // halves to even
}

inline IMGGRY greyOf(const IMGGRY& image) { return image; }
inline IMGGRY greyOf(const IMGCOR& image) {
    IMGGRY out(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) out(i, j) = lumaOf(image(i, j));
    return out;
}
inline IMGGRY greyOf(const IMGBIN& image) {
    IMGGRY out(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) out(i, j) = image.get(i, j) ? 255 : 0;
    return out;
}
inline IMGGRY greyOf(const IMGFLT& image) {
    IMGGRY out(image.rows(), image.cols());
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) out(i, j) = greyOfFloat(image(i, j));
    return out;
}

// Goes through grey, so the three channels are equal. For an IMGCOR argument overload resolution
// prefers the non-template function below, which keeps the colours; binaryOf and floatOf pair up
// the same way.
template <class Image>
IMGCOR colourOf(const Image& image) {
    const IMGGRY grey = greyOf(image);
    IMGCOR out(grey.rows(), grey.cols());
    for (int i = 0; i < grey.rows(); ++i)
        for (int j = 0; j < grey.cols(); ++j) out(i, j) = COR{grey(i, j), grey(i, j), grey(i, j)};
    return out;
}
inline IMGCOR colourOf(const IMGCOR& image) { return image; }

template <class Image>
IMGBIN binaryOf(const Image& image) {
    const IMGGRY grey = greyOf(image);
    IMGBIN out(grey.rows(), grey.cols());
    // The threshold applies to the rounded grey: a float 127.5 becomes 128 and is set, 127.4
    // becomes 127 and is not.
    for (int i = 0; i < grey.rows(); ++i)
        for (int j = 0; j < grey.cols(); ++j) out.set(i, j, grey(i, j) >= 128);
    return out;
}
inline IMGBIN binaryOf(const IMGBIN& image) { return image; }

// Sources other than float images pass through grey bytes, so the results are whole numbers from 0
// to 255; a set binary pixel becomes 255, not 1.
template <class Image>
IMGFLT floatOf(const Image& image) {
    const IMGGRY grey = greyOf(image);
    IMGFLT out(grey.rows(), grey.cols());
    for (int i = 0; i < grey.rows(); ++i)
        for (int j = 0; j < grey.cols(); ++j) out(i, j) = grey(i, j);
    return out;
}
inline IMGFLT floatOf(const IMGFLT& image) { return image; }

/// `image` converted to type To by the rules.
template <class To, class From>
To convertTo(const From& image) {
    // The functions return different types, so the branches for other targets must be discarded at
    // compile time; an ordinary if would not compile.
    if constexpr (std::is_same_v<To, IMGGRY>) return greyOf(image);
    if constexpr (std::is_same_v<To, IMGCOR>) return colourOf(image);
    if constexpr (std::is_same_v<To, IMGBIN>) return binaryOf(image);
    if constexpr (std::is_same_v<To, IMGFLT>) return floatOf(image);
}

using AnyImage = std::variant<IMGGRY, IMGCOR, IMGBIN, IMGFLT>;

/// What a file of this suffix keeps of an image of type From.
template <class From>
AnyImage storedForm(const std::string& suffix, const From& image) {
    constexpr bool is_colour = std::is_same_v<From, IMGCOR>;
    constexpr bool is_binary = std::is_same_v<From, IMGBIN>;
    if (suffix == "pgm") return greyOf(image);
    if (suffix == "ppm") return colourOf(image);
    if (suffix == "pbm") return binaryOf(image);
    if (suffix == "bmp") {
        if constexpr (is_colour || is_binary) return image;
        return greyOf(image);
    }
    if (suffix == "tga" || suffix == "jpg" || suffix == "jpeg") {
        if constexpr (is_colour) return image;
        return greyOf(image);
    }
    if (suffix == "img") {
        if constexpr (is_binary) return greyOf(image);
        return image;
    }
    return image;  // mat, txt
}

/// What le into type To gives for a file holding `stored`.
template <class To>
To readBack(const AnyImage& stored) {
    // The stored form has already lost what the format cannot hold: a float 300.7 written as pgm
    // is held as grey 255, so reading it into IMGFLT gives 255.
    return std::visit([](const auto& image) { return convertTo<To>(image); }, stored);
}

}  // namespace io_test
