// NumPy arrays to and from the image classes. Arguments are checked by
// dtype and shape with the Python call's name and the argument's in the
// message, copied into the image (so any strides and byte order are
// accepted), and results handed to NumPy without a copy where the image's
// block has NumPy's layout.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ocelo.h"

namespace pyocelo {

namespace py = pybind11;

/// Names an argument for messages: "ncc: image must be ...".
struct Arg {
    const char* function;
    const char* name;
};

/// The dtype a 2-D argument has: what a call that takes several kinds
/// dispatches on. Raises TypeError for a non-array or another dtype.
enum class Pixels { grey, colour, real, complex, shorts, binary };
Pixels pixelsOf(const py::handle& value, Arg arg);

IMGGRY toGrey(const py::handle& value, Arg arg);       // uint8 (H, W)
IMGCOR toColour(const py::handle& value, Arg arg);     // uint8 (H, W, 3), red, green, blue
IMGFLT toFloat(const py::handle& value, Arg arg);      // float32 (H, W)
IMGCPX toComplex(const py::handle& value, Arg arg);    // complex64 (H, W)
IMGBIN toBinary(const py::handle& value, Arg arg);     // bool (H, W)

/// A float32 (H, W) argument as a C-contiguous, aligned array of native
/// byte order, checked as toFloat checks it: the argument itself where it
/// already is one (its buffer is then read in place), else a copy.
using FloatPlane = py::array_t<float, py::array::c_style>;
FloatPlane toFloatPlane(const py::handle& value, Arg arg);

/// Stacks: a (K, H, W) array, or a sequence of K 2-D arrays, each plane of
/// its own size (the library judges planes of mixed sizes).
I3DGRY toGreyStack(const py::handle& value, Arg arg);
I3DCPX toComplexStack(const py::handle& value, Arg arg);

/// Raise ValueError when an operand holds NaN or an infinity: a Fourier
/// transform spreads one over every element of the result.
void requireFinite(const IMGFLT& image, Arg arg);
void requireFinite(const IMGCPX& image, Arg arg);
void requireFinite(const I3DCPX& stack, Arg arg);
void requireFinite(const FloatPlane& array, Arg arg);

/// Results. The array takes over the image's block where it can.
py::array toArray(IMGGRY&& image);
py::array toArray(IMGCOR&& image);
py::array toArray(IMGFLT&& image);
py::array toArray(IMGCPX&& image);
py::array toArray(IMGSHT&& image);
py::array toArray(const IMGBIN& image);
py::array toArray(const I3DFLT& stack);
py::array toArray(const I3DCPX& stack);

}  // namespace pyocelo
