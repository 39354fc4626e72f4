// Equality of images, pixel by pixel, for the test programs: the same size
// and the same element everywhere (NaN matching NaN), else the first pixel
// that differs and both values. Arguments in the order of EXPECT_EQ: the
// image under test, then the one expected.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "vimbra/vimbra.h"

namespace testcommon {

namespace detail {

template <class Element>
bool sameElement(const Element& a, const Element& b) {
    return a == b || (a != a && b != b);
}

inline ::testing::AssertionResult sizeDiffers(int rows, int cols, int expected_rows, int expected_cols) {
    return ::testing::AssertionFailure() << "size " << rows << " x " << cols << ", expected " << expected_rows
                                         << " x " << expected_cols;
}

template <class T, class = void>
struct IsStack : std::false_type {};
template <class T>
struct IsStack<T, std::void_t<decltype(std::declval<const T&>().planes())>> : std::true_type {};

}  // namespace detail

template <class Image>
::testing::AssertionResult samePixels(const Image& actual, const Image& expected);

inline ::testing::AssertionResult samePixels(const IMGBIN& actual, const IMGBIN& expected) {
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) {
        return detail::sizeDiffers(actual.rows(), actual.cols(), expected.rows(), expected.cols());
    }
    for (int i = 0; i < actual.rows(); ++i)
        for (int j = 0; j < actual.cols(); ++j)
            if (actual.get(i, j) != expected.get(i, j)) {
                return ::testing::AssertionFailure() << "pixel (" << i << ", " << j << ") is " << actual.get(i, j)
                                                     << ", expected " << expected.get(i, j);
            }
    return ::testing::AssertionSuccess();
}

/// Images with rows(), cols() and element (i, j); stacks (with planes())
/// of the same shape whose planes are all the same.
template <class Image>
::testing::AssertionResult samePixels(const Image& actual, const Image& expected) {
    if constexpr (detail::IsStack<Image>::value) {
        if (actual.planes() != expected.planes() || actual.rows() != expected.rows() ||
            actual.cols() != expected.cols()) {
            return ::testing::AssertionFailure() << actual.planes() << " x " << actual.rows() << " x "
                                                 << actual.cols() << " stack, expected " << expected.planes()
                                                 << " x " << expected.rows() << " x " << expected.cols();
        }
        for (int k = 0; k < actual.planes(); ++k) {
            ::testing::AssertionResult plane = samePixels(actual(k), expected(k));
            if (!plane) return ::testing::AssertionFailure() << "plane " << k << ": " << plane.message();
        }
        return ::testing::AssertionSuccess();
    } else {
        if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) {
            return detail::sizeDiffers(actual.rows(), actual.cols(), expected.rows(), expected.cols());
        }
        for (int i = 0; i < actual.rows(); ++i)
            for (int j = 0; j < actual.cols(); ++j)
                if (!detail::sameElement(actual(i, j), expected(i, j))) {
                    return ::testing::AssertionFailure() << "pixel (" << i << ", " << j << ") is "
                                                         << ::testing::PrintToString(actual(i, j)) << ", expected "
                                                         << ::testing::PrintToString(expected(i, j));
                }
        return ::testing::AssertionSuccess();
    }
}

}  // namespace testcommon
