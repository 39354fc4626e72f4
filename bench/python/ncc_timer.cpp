// The C++ side of the Python call-overhead benchmark: zkNCC called from C++
// on the arrays that the Python side passes to ocelo.ncc, timed per call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ocelo.h"

namespace py = pybind11;

namespace {

IMGGRY grey(const py::array_t<uint8_t, py::array::c_style | py::array::forcecast>& array) {
    IMGGRY image(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)));
    std::memcpy(image.data(), array.data(), static_cast<size_t>(image.total()));
    return image;
}

// Seconds of each of `repeats` calls, as a C++ caller makes them: the images
// passed by value (one copy each), the result kept.
std::vector<double> nccSeconds(const py::array_t<uint8_t, py::array::c_style | py::array::forcecast>& image,
                               const py::array_t<uint8_t, py::array::c_style | py::array::forcecast>& templ,
                               bool mask, int repeats) {
    const IMGGRY scene = grey(image);
    const IMGGRY pattern = grey(templ);
    std::vector<double> seconds;
    py::gil_scoped_release unlocked;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        IMGFLT scores = zkNCC(scene, pattern, mask);
        const auto stop = std::chrono::steady_clock::now();
        if (scores.total() == 0) break;
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
    }
    return seconds;
}

}  // namespace

PYBIND11_MODULE(_ncc_timer, m) {
    m.def("ncc_seconds", &nccSeconds, py::arg("image"), py::arg("template"), py::arg("mask") = false,
          py::arg("repeats") = 1);
}
