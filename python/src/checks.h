// Arguments checked where they enter the module, by the ranges that the
// ocelo command takes, so that a call refused on the shell is refused here
// too (ValueError naming the call and the argument) instead of reaching the
// library with a value it would take to a wrong result or a runaway.
#pragma once

#include <pybind11/pybind11.h>

#include <cmath>
#include <string>

#include "ocelo.h"

namespace pyocelo {

/// The command's bounds for the circle search (`ocelo circles`).
constexpr int kLargestRadius = 100000;
constexpr int kLargestSpread = 100;
constexpr int kMostCircles = 1000000;

/// Python's own spelling of a float (1e+30, nan, -inf).
inline std::string floatText(double value) { return pybind11::repr(pybind11::float_(value)).cast<std::string>(); }

/// ValueError unless least <= value <= most.
inline void requireWithin(long long value, long long least, long long most, const char* function, const char* name) {
    if (value >= least && value <= most) return;
    throw pybind11::value_error(std::string(function) + ": " + name + " must lie in " + std::to_string(least) +
                                " ... " + std::to_string(most) + ", not " + std::to_string(value));
}

/// The radii, step and spread of the circle transform: radii of 1 ... the
/// command's largest, rmax not below rmin, a step of 1 or more and a spread
/// of 0 ... 100. The library itself takes a negative spread (it covers no
/// cell), which only hides a mistyped sign.
inline void requireCircleRange(int rmin, int rmax, int step, int spread, const char* function) {
    requireWithin(rmin, 1, kLargestRadius, function, "rmin");
    requireWithin(rmax, 1, kLargestRadius, function, "rmax");
    if (rmax < rmin) {
        throw pybind11::value_error(std::string(function) + ": rmax (" + std::to_string(rmax) +
                                    ") must not be below rmin (" + std::to_string(rmin) + ")");
    }
    requireWithin(step, 1, kLargestRadius, function, "step");
    requireWithin(spread, 0, kLargestSpread, function, "spread");
}

/// A sigma of the smoothing: above 0 and at most the library's bound.
inline void requireSigma(double sigma, const char* function) {
    if (sigma > 0 && sigma <= zkSigmaMaximo) return;
    throw pybind11::value_error(std::string(function) + ": sigma must lie in 0 ... " +
                                std::to_string(static_cast<int>(zkSigmaMaximo)) +
                                " (above 0), not " + floatText(sigma));
}

/// A threshold that is a finite number.
inline void requireFiniteNumber(double value, const char* function, const char* name) {
    if (std::isfinite(value)) return;
    throw pybind11::value_error(std::string(function) + ": " + name + " must be a finite number, not " +
                                floatText(value));
}

}  // namespace pyocelo
