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

py::array gradient(const py::handle& image, int aperture) {
    checkGradient(image);
    IMGGRY grey = toGrey(image, Arg{"gradient", "image"});
    IMGCPX result;
    {
        py::gil_scoped_release unlocked;
        result = zkGradiente(std::move(grey), aperture);
    }
    return toArray(std::move(result));
}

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

bool isColour(const py::handle& image, const char* function) {
    const Pixels kind = pixelsOf(image, Arg{function, "image"});
    if (kind == Pixels::colour) return true;
    if (kind == Pixels::grey) return false;
    throw py::type_error(std::string(function) + ": image must be a uint8 array");
}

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
    const auto table = py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(boxes);
    if (!table || table.ndim() != 2 || table.shape(1) != 4) {
        throw py::value_error("pyramid_to_image: boxes must have the shape (levels, 4), as pyramid gives them");
    }
    std::vector<BOX> list;
    const auto in = table.unchecked<2>();
    for (py::ssize_t k = 0; k < table.shape(0); ++k) list.push_back(BOX{in(k, 0), in(k, 1), in(k, 2), in(k, 3)});
    int full_row = 0;
    int full_col = 0;
    int level = 0;
    bool found = false;
    if (!list.empty()) p2i(list, row, col, full_row, full_col, level, found);
    if (!found) return py::none();
    return py::make_tuple(full_row, full_col, level);
}

py::array circleAccumulator(const py::handle& image, const py::handle& mask, int rmin, int rmax, int step,
                            int spread, int aperture) {
    requireCircleRange(rmin, rmax, step, spread, "circle_accumulator");
    checkCircleAccumulator(image, mask, rmin, rmax, step);
    IMGGRY grey = toGrey(image, Arg{"circle_accumulator", "image"});
    IMGBIN votes = toBinary(mask, Arg{"circle_accumulator", "mask"});
    I3DFLT accumulator;
    {
        py::gil_scoped_release unlocked;
        zkHouCir(std::move(grey), std::move(votes), accumulator, aperture, rmin, rmax, step, spread);
    }
    return toArray(accumulator);
}

}  // namespace

void bindFeatures(py::module_& m) {
    m.def("gradient", &gradient, py::arg("image"), py::arg("aperture") = 3,
          R"(The Sobel gradient of a grey image as complex numbers.

image: uint8 (rows, cols). aperture: OpenCV's Sobel aperture 1, 3, 5 or 7.
Returns complex64 of the image's shape holding Gx - 1j * Gy: Gx the
derivative across the columns, Gy the one down the rows, so the real axis
runs along the columns and the imaginary axis up the image. Borders are
replicated: cv2.Sobel(image, cv2.CV_32F, 1, 0, ksize=aperture,
borderType=cv2.BORDER_REPLICATE) is the real part.)");

    m.def("gaussian", &gaussian, py::arg("image"), py::arg("sigma"),
          R"(Gaussian smoothing with standard deviation sigma in both directions.

image: uint8 or float32 (rows, cols). sigma: above 0, at most 1000 (OpenCV's
kernel grows with sigma, about 8 sigma taps). The kernel size is OpenCV's
choice for sigma, borders replicated: cv2.GaussianBlur(image, (0, 0), sigma,
borderType=cv2.BORDER_REPLICATE). Returns the image's dtype and shape; uint8
values are rounded.
Raises ValueError for a sigma outside 0 ... 1000 (NaN included).)");

    m.def("canny", &canny, py::arg("image"), py::arg("threshold1"), py::arg("threshold2"),
          py::arg("aperture") = 3,
          R"(Canny edges, as cv2.Canny with the same thresholds and Sobel aperture.

image: uint8 (rows, cols). Returns bool of the image's shape, True on edges.
Thresholds beyond +-2**30 are clipped to it (cv2.Canny's integer conversion
would overflow; no gradient comes near).
Raises ValueError for a threshold that is not finite, and ocelo.Error with
OpenCV's message for an aperture other than 3, 5 or 7.)");

    m.def("pyrdown", &pyrdownArray, py::arg("image"),
          R"(OpenCV's Gaussian halving (cv2.pyrDown to (rows // 2, cols // 2)).

image: uint8 (rows, cols) grey or (rows, cols, 3) colour. Returns the same
kind of (rows // 2, cols // 2) image; fewer than 2 rows or columns give an
empty (0, 0) image.)");

    m.def("pyramid", &pyramid, py::arg("image"),
          R"(The Gaussian pyramid laid out in one image.

image: uint8 (R, C) grey or (R, C, 3) colour, at least 2 x 2.
Returns (layout, boxes): layout of shape (R, C + C // 2) (with the image's
channels) on a background of 255, level 0 at the top left and levels 1, 2,
... (each the pyrdown of the one before, while it has at least 2 rows and 2
columns) stacked downwards from row 0 in the columns from C on; boxes int32
(levels, 4), one row (row0, col0, row1, col1) per level, bounds inclusive.)");

    m.def("pyramid_to_image", &pyramidToImage, py::arg("boxes"), py::arg("row"), py::arg("col"),
          R"(Maps a point of a pyramid layout back to the full-size image.

boxes: as pyramid gives them. Returns (full_row, full_col, level) for the
first level whose box holds (row, col) -- the last full-size pixel of the
2**level x 2**level block that the point covers -- or None when no box holds it.)");

    m.def("circle_accumulator", &circleAccumulator, py::arg("image"), py::arg("mask"), py::arg("rmin"),
          py::arg("rmax"), py::arg("step") = 1, py::arg("spread") = 1, py::arg("aperture") = 3,
          R"(Hough votes for circles of the radii rmin, rmin + step, ...

image: uint8 (R, C). mask: bool, at least (R, C); only its first R x C pixels
are read, and every set one votes along its unit gradient (gradient with
aperture): for the plane of radius r, at the cell
(round((i - r uy) / step), round((j + r ux) / step)), adding 2.0 to each cell
of the (2 spread + 1)^2 square around it.
rmin, rmax: 1 ... 100000, rmin <= rmax. step: 1 ... 100000. spread: 0 ... 100.
Returns float32 ((rmax - rmin) // step + 1, R // step, C // step): plane k
of radius rmin + step k.
Raises ValueError for radii, step or spread outside their ranges (as the
ocelo command refuses them), and ocelo.Error for a mask smaller than the
image or an aperture that OpenCV refuses.)");

}

}  // namespace pyocelo
