// Convolution through the discrete Fourier transform, its kernel-stack form
// and phase-only filtering.
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "memory_checks.h"
#include "modes.h"

namespace pyocelo {

namespace {

// Both operands checked for NaN and infinities, then `operation` on them
// without the GIL.
template <class Image, class Operation>
py::array finitePair(Image first, Image second, const Arg& arg_a, const Arg& arg_b, Operation operation) {
    requireFinite(first, arg_a);
    requireFinite(second, arg_b);
    Image result;
    {
        py::gil_scoped_release unlocked;
        result = operation(std::move(first), std::move(second));
    }
    return toArray(std::move(result));
}

// The ways convolve computes a convolution, by SciPy's names.
enum class Method { fft, direct, automatic };

Method methodOf(const std::string& method) {
    if (method == "fft") return Method::fft;
    if (method == "direct") return Method::direct;
    if (method == "auto") return Method::automatic;
    throw py::value_error("convolve: method must be \"fft\", \"direct\" or \"auto\", not \"" + method + "\"");
}

// Rows and columns of a 2-D array argument, or false.
bool planeShape(const py::handle& value, int& rows, int& cols) {
    if (!py::isinstance<py::array>(value)) return false;
    const auto array = py::reinterpret_borrow<py::array>(value);
    if (array.ndim() != 2 || array.shape(0) > INT32_MAX || array.shape(1) > INT32_MAX) return false;
    rows = static_cast<int>(array.shape(0));
    cols = static_cast<int>(array.shape(1));
    return true;
}

// The rows and columns of a convolution's result in mode `letter`, zero
// where the operands admit none (the library then reports why).
py::ssize_t windowSide(char letter, py::ssize_t a, py::ssize_t b) {
    const py::ssize_t side = letter == 'f' ? a + b - 1 : letter == 's' ? a : a - b + 1;
    return a > 0 && b > 0 && side > 0 ? side : 0;
}

CvMat headerOf(const FloatPlane& array) {
    return cvMat(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)), CV_32FC1,
                 const_cast<float*>(array.data()));
}

// The direct sums read the arrays' own buffers (copies only of arrays that
// are not C-contiguous float32) and write into the NumPy array returned, so
// that no image is copied in or out: at a few pixels of kernel, such copies
// would cost more than the sums.
py::array convolveDirectInPlace(const py::handle& a, const py::handle& b, char letter, Arg arg_a, Arg arg_b) {
    const FloatPlane first = toFloatPlane(a, arg_a);
    const FloatPlane second = toFloatPlane(b, arg_b);
    requireFinite(first, arg_a);
    requireFinite(second, arg_b);
    FloatPlane result({windowSide(letter, first.shape(0), second.shape(0)),
                       windowSide(letter, first.shape(1), second.shape(1))});
    CvMat ma = headerOf(first), mb = headerOf(second), mc = headerOf(result);
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = zkConvDireta(&ma, &mb, letter, &mc);
    }
    // The module's handler turns every report into an exception; a refusal
    // that returned all the same must not hand back the unwritten array.
    if (!done) throw std::runtime_error("convolve: the direct sums were refused");
    return std::move(result);
}

py::array convolve(const py::handle& a, const py::handle& b, const std::string& mode, const std::string& method) {
    const char letter = modeLetter(mode, "convolve");
    const Method how = methodOf(method);
    const Arg arg_a{"convolve", "a"};
    const Arg arg_b{"convolve", "b"};
    const Pixels kind = pixelsOf(a, arg_a);
    if (kind == Pixels::complex && how == Method::direct) {
        throw py::value_error("convolve: method \"direct\" takes float32 arrays; complex64 ones take \"fft\" or "
                              "\"auto\" (the transforms)");
    }
    // Each method's own estimate, checked before any copy (a refusal raises
    // ValueError through the module's translation of the library's).
    int ar = 0, ac = 0, br = 0, bc = 0;
    const bool shaped = planeShape(a, ar, ac) && planeShape(b, br, bc);
    bool direct = how == Method::direct;
    if (how == Method::automatic && kind == Pixels::real && shaped) direct = zkConvAutoDireta(ar, ac, br, bc, letter);
    if (!direct) {
        checkConvolve(a, b, letter);
    } else if (shaped) {
        zkCabeNaMemoria("zkConv", zkMemoriaConvDireta(ar, ac, br, bc, letter));
    }
    if (kind == Pixels::real && direct) return convolveDirectInPlace(a, b, letter, arg_a, arg_b);
    if (kind == Pixels::real) {
        IMGFLT first = toFloat(a, arg_a);
        IMGFLT second = toFloat(b, arg_b);
        return finitePair(std::move(first), std::move(second), arg_a, arg_b,
                          [letter](IMGFLT x, IMGFLT y) { return zkConv(std::move(x), std::move(y), letter); });
    }
    if (kind == Pixels::complex) {
        IMGCPX first = toComplex(a, arg_a);
        IMGCPX second = toComplex(b, arg_b);
        return finitePair(std::move(first), std::move(second), arg_a, arg_b,
                          [letter](IMGCPX x, IMGCPX y) { return zkConv(std::move(x), std::move(y), letter); });
    }
    throw py::type_error("convolve: a must be a float32 or complex64 array, not " +
                         std::string(py::str(py::module_::import("numpy").attr("asarray")(a).attr("dtype"))));
}

// The method that convolve(method="auto") takes for float32 operands of
// these shapes.
std::string convolveMethod(const std::pair<int, int>& a_shape, const std::pair<int, int>& b_shape,
                           const std::string& mode) {
    const char letter = modeLetter(mode, "_convolve_method");
    return zkConvAutoDireta(a_shape.first, a_shape.second, b_shape.first, b_shape.second, letter) ? "direct" : "fft";
}

py::array convolveStack(const py::handle& image, const py::handle& kernels, const std::string& mode) {
    const char letter = modeLetter(mode, "convolve_stack");
    checkConvolveStack(image, kernels, letter);
    const Arg image_arg{"convolve_stack", "image"};
    const Arg kernels_arg{"convolve_stack", "kernels"};
    const IMGCPX a = toComplex(image, image_arg);
    const I3DCPX stack = toComplexStack(kernels, kernels_arg);
    requireFinite(a, image_arg);
    requireFinite(stack, kernels_arg);
    I3DCPX results;
    {
        py::gil_scoped_release unlocked;
        zkMultConv(a, stack, results, letter);
    }
    return toArray(results);
}

py::array phaseOnly(const py::handle& a, const py::handle& b, const std::string& mode) {
    const char letter = modeLetter(mode, "phase_only_filter");
    checkPhaseOnly(a, b, letter);
    const Arg arg_a{"phase_only_filter", "a"};
    const Arg arg_b{"phase_only_filter", "b"};
    IMGCPX first = toComplex(a, arg_a);
    IMGCPX second = toComplex(b, arg_b);
    return finitePair(std::move(first), std::move(second), arg_a, arg_b,
                      [letter](IMGCPX x, IMGCPX y) { return zkSpomf(std::move(x), std::move(y), letter); });
}

}  // namespace

void bindFreq(py::module_& m) {
    m.def("convolve", &convolve, py::arg("a"), py::arg("b"), py::arg("mode") = "full", py::arg("method") = "fft",
          "The compiled form of ocelo.convolve, which documents it.");

    m.def("_convolve_method", &convolveMethod, py::arg("a_shape"), py::arg("b_shape"), py::arg("mode") = "full",
          R"(The method, "direct" or "fft", that convolve(method="auto") takes for float32
arrays of shapes a_shape and b_shape in mode ("full", "same" or "valid");
"fft" for shapes that convolve would refuse.)");

    m.def("convolve_stack", &convolveStack, py::arg("image"), py::arg("kernels"), py::arg("mode") = "full",
          "The compiled form of ocelo.convolve_stack, which documents it.");

    m.def("phase_only_filter", &phaseOnly, py::arg("a"), py::arg("b"), py::arg("mode") = "full",
          "The compiled form of ocelo.phase_only_filter, which documents it.");
}

}  // namespace pyocelo
