// Gradients, smoothing, edges, pyramids and the circle transform.
#include <pybind11/stl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "checks.h"
#include "memory_checks.h"

namespace pyocelo {

namespace {

// checkGradient looks at the Python argument itself, so a refusal comes before toGrey makes a
// copy. The aperture goes to the library as given.
py::array gradient(const py::handle& image, int aperture) {
    checkGradient(image);
    IMGGRY grey = toGrey(image, Arg{"gradient", "image"});
    IMGCPX result;
    {
        // The GIL stays held while toGrey and toArray touch Python objects and is released just
        // for the library call, which works on a native image. The inner braces end the release
        // before toArray runs.
        py::gil_scoped_release unlocked;
        result = zkGradiente(std::move(grey), aperture);
    }
    return toArray(std::move(result));
}

// The result keeps the argument's kind: a float32 image is smoothed as float32, a uint8 one as
// uint8. Whatever other kind pixelsOf accepts goes on to toGrey, whose dtype check raises the
// error.
py::array gaussian(const py::handle& image, double sigma) {
    requireSigma(sigma, "gaussian");
    checkGaussian(image, sigma);
    const Arg arg{"gaussian", "image"};
    if (pixelsOf(image, arg) == Pixels::real) {
        IMGFLT values = toFloat(image, arg);
        IMGFLT result;
        {
            py::gil_scoped_release unlocked;
            result = zkConvGauss(std::move(values), sigma);
        }
        return toArray(std::move(result));
    }
    IMGGRY grey = toGrey(image, arg);
    IMGGRY result;
    {
        py::gil_scoped_release unlocked;
        result = zkConvGauss(std::move(grey), sigma);
    }
    return toArray(std::move(result));
}

py::array canny(const py::handle& image, double threshold1, double threshold2, int aperture) {
    // NaN fails every ordered comparison, so both thresholds must be finite. Which of the two is
    // larger is not looked at here.
    requireFiniteNumber(threshold1, "canny", "threshold1");
    requireFiniteNumber(threshold2, "canny", "threshold2");
    checkCanny(image, "canny");
    IMGGRY grey = toGrey(image, Arg{"canny", "image"});
    IMGBIN edges;
    {
        py::gil_scoped_release unlocked;
        edges = zkCanny(std::move(grey), threshold1, threshold2, aperture);
    }
    return toArray(edges);
}

// Chooses between the two uint8 forms for pyrdown and pyramid. Any other kind, such as float32 or
// bool, raises TypeError here, so the callers may treat false as "grey".
bool isColour(const py::handle& image, const char* function) {
    const Pixels kind = pixelsOf(image, Arg{function, "image"});
    if (kind == Pixels::colour) return true;
    if (kind == Pixels::grey) return false;
    throw py::type_error(std::string(function) + ": image must be a uint8 array");
}

// Colour and grey take the same steps; the type of the moved image selects the library's overload,
// and the result has the kind of the input.
py::array pyrdownArray(const py::handle& image) {
    checkPyrdown(image);
    if (isColour(image, "pyrdown")) {
        IMGCOR colour = toColour(image, Arg{"pyrdown", "image"});
        IMGCOR result;
        {
            py::gil_scoped_release unlocked;
            result = pyrdown(std::move(colour));
        }
        return toArray(std::move(result));
    }
    IMGGRY grey = toGrey(image, Arg{"pyrdown", "image"});
    IMGGRY result;
    {
        py::gil_scoped_release unlocked;
        result = pyrdown(std::move(grey));
    }
    return toArray(std::move(result));
}

// One int32 row per box, in the order lin0, col0, lin1, col1. pyramidToImage reads the columns
// back in this order, so the two must change together. No boxes give an array of shape (0, 4),
// which pyramidToImage still accepts.
py::array boxArray(const std::vector<BOX>& boxes) {
    py::array_t<int32_t> result({static_cast<py::ssize_t>(boxes.size()), static_cast<py::ssize_t>(4)});
    auto out = result.mutable_unchecked<2>();
    for (size_t k = 0; k < boxes.size(); ++k) {
        out(k, 0) = boxes[k].lin0;
        out(k, 1) = boxes[k].col0;
        out(k, 2) = boxes[k].lin1;
        out(k, 3) = boxes[k].col1;
    }
    return result;
}

// Both sides must be at least 2, since 1 / 2 is 0 in integers: a 1 x 500 image is refused, a 2 x 2
// one passes.
template <class Image>
void requireHalvable(const Image& image) {
    // The layout halves its input before it looks at any size.
    if (image.rows() < 2 || image.cols() < 2) {
        throw py::value_error("pyramid: image must have at least 2 rows and 2 columns");
    }
}

py::tuple pyramid(const py::handle& image) {
    checkPyramid(image);
    std::vector<BOX> boxes;
    if (isColour(image, "pyramid")) {
        IMGCOR colour = toColour(image, Arg{"pyramid", "image"});
        requireHalvable(colour);
        IMGCOR layout;
        {
            py::gil_scoped_release unlocked;
            // layout and boxes are both filled through references. They are native objects, so
            // this needs no GIL; they become Python objects after the block.
            piramide(std::move(colour), layout, boxes);
        }
        return py::make_tuple(toArray(std::move(layout)), boxArray(boxes));
    }
    IMGGRY grey = toGrey(image, Arg{"pyramid", "image"});
    requireHalvable(grey);
    IMGGRY layout;
    {
        py::gil_scoped_release unlocked;
        piramide(std::move(grey), layout, boxes);
    }
    return py::make_tuple(toArray(std::move(layout)), boxArray(boxes));
}

py::object pyramidToImage(const py::handle& boxes, int row, int col) {
    // forcecast lets NumPy convert other numeric types even with loss, so a box side of 2.7
    // arrives as 2. Nested lists work too. On failure ensure clears the Python error and returns
    // an empty handle, which the next test turns into ValueError.
    const auto table = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(boxes);
    if (!table || table.ndim() != 2 || table.shape(1) != 4) {
        throw py::value_error("pyramid_to_image: boxes must have the shape (levels, 4), as pyramid gives them");
    }
    std::vector<BOX> list;
    // unchecked access does no bounds tests; it relies on the two dimensions and four columns
    // established above.
    const auto in = table.unchecked<2>();
    for (py::ssize_t k = 0; k < table.shape(0); ++k) list.push_back(BOX{in(k, 0), in(k, 1), in(k, 2), in(k, 3)});
    int full_row = 0;
    int full_col = 0;
    int level = 0;
    bool found = false;
    // found starts as false, so an empty table skips the library and returns None, as does a point
    // that p2i does not find.
    if (!list.empty()) p2i(list, row, col, full_row, full_col, level, found);
    if (!found) return py::none();
    return py::make_tuple(full_row, full_col, level);
}

py::array circleAccumulator(const py::handle& image, const py::handle& mask, int rmin, int rmax, int step,
                            int spread, int aperture) {
    // The range is checked first because the memory check below takes the same radii and step.
    requireCircleRange(rmin, rmax, step, spread, "circle_accumulator");
    checkCircleAccumulator(image, mask, rmin, rmax, step);
    IMGGRY grey = toGrey(image, Arg{"circle_accumulator", "image"});
    IMGBIN votes = toBinary(mask, Arg{"circle_accumulator", "mask"});
    I3DFLT accumulator;
    {
        py::gil_scoped_release unlocked;
        // The library wants aperture before the radii, while the Python signature has it last. All
        // five are ints, so a swapped pair would compile without complaint.
        zkHouCir(std::move(grey), std::move(votes), accumulator, aperture, rmin, rmax, step, spread);
    }
    return toArray(accumulator);
}

}  // namespace

void bindFeatures(py::module_& m) {
    m.def("gradient", &gradient, py::arg("image"), py::arg("aperture") = 3,
          "The compiled form of ocelo.gradient, which documents it.");

    m.def("gaussian", &gaussian, py::arg("image"), py::arg("sigma"),
          "The compiled form of ocelo.gaussian, which documents it.");

    m.def("canny", &canny, py::arg("image"), py::arg("threshold1"), py::arg("threshold2"),
          py::arg("aperture") = 3,
          "The compiled form of ocelo.canny, which documents it.");

    m.def("pyrdown", &pyrdownArray, py::arg("image"),
          "The compiled form of ocelo.pyrdown, which documents it.");

    m.def("pyramid", &pyramid, py::arg("image"),
          "The compiled form of ocelo.pyramid, which documents it.");

    m.def("pyramid_to_image", &pyramidToImage, py::arg("boxes"), py::arg("row"), py::arg("col"),
          "The compiled form of ocelo.pyramid_to_image, which documents it.");

    // pybind11 matches these names to the C++ parameters by position. The ints here are
    // interchangeable to the compiler, so the order must follow circleAccumulator's. The defaults
    // exist only in this binding.
    m.def("circle_accumulator", &circleAccumulator, py::arg("image"), py::arg("mask"), py::arg("rmin"),
          py::arg("rmax"), py::arg("step") = 1, py::arg("spread") = 1, py::arg("aperture") = 3,
          "The compiled form of ocelo.circle_accumulator, which documents it.");

}

}  // namespace pyocelo
