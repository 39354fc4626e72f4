// The memory limit on the Python side: each call's estimate, from its
// arrays' shapes, is compared with the limit before any array is copied,
// and work past it raises ValueError with an English sentence and the
// library's own message in parentheses.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace pyocelo {

namespace py = pybind11;

/// Each raises ValueError when the call would need more than the limit;
/// arguments that are not arrays of the expected rank are left to the
/// conversions, which name what is wrong with them.
void checkConvolve(const py::handle& a, const py::handle& b, char mode);
void checkConvolveStack(const py::handle& image, const py::handle& kernels, char mode);
void checkPhaseOnly(const py::handle& a, const py::handle& b, char mode);
/// What a cross-correlation computes, for its estimate: the float path or
/// the 8-bit one, the exact masked rule or not, and whether the valid
/// positions are cut out into a second, smaller result.
struct NccKind {
    bool real = false;
    bool exact = false;
    bool valid = false;
};
void checkNcc(const py::handle& image, const py::handle& templ, NccKind kind);
void checkMultNcc(const py::handle& image, const py::handle& templates, NccKind kind);
void checkMatchTemplate(const py::handle& image, const py::handle& templ);
/// find_matches: one template (2-D) or a stack, the cross-correlation and
/// the search for `top` matches in its scores.
void checkFindMatches(const py::handle& image, const py::handle& templates, int top, NccKind kind);
void checkGradient(const py::handle& image);
void checkGaussian(const py::handle& image, double sigma);
void checkCanny(const py::handle& image, const char* function);
void checkPyrdown(const py::handle& image);
void checkPyramid(const py::handle& image);
void checkCircleAccumulator(const py::handle& image, const py::handle& mask, int rmin, int rmax, int step);
/// `kind` as read takes it: "grey", "colour", "binary", "float".
void checkRead(const std::string& name, const std::string& kind);

}  // namespace pyocelo
