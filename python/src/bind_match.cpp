// Normalised cross-correlation for one template or a stack, and OpenCV's
// template matching.
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "memory_checks.h"

namespace pyocelo {

namespace {

py::array ncc(const py::handle& image, const py::handle& templ, bool mask) {
    checkNcc(image, templ);
    IMGGRY scene = toGrey(image, Arg{"ncc", "image"});
    IMGGRY pattern = toGrey(templ, Arg{"ncc", "template"});
    IMGFLT scores;
    {
        py::gil_scoped_release unlocked;
        scores = zkNCC(std::move(scene), std::move(pattern), mask);
    }
    return toArray(std::move(scores));
}

py::tuple multNcc(const py::handle& image, const py::handle& templates, bool absolute, bool mask) {
    checkMultNcc(image, templates);
    IMGGRY scene = toGrey(image, Arg{"mult_ncc", "image"});
    I3DGRY stack = toGreyStack(templates, Arg{"mult_ncc", "templates"});
    IMGFLT best;
    IMGSHT which;
    {
        py::gil_scoped_release unlocked;
        zkMultNCC(std::move(scene), std::move(stack), best, which, absolute, mask);
    }
    return py::make_tuple(toArray(std::move(best)), toArray(std::move(which)));
}

// OpenCV's method numbers, by the names of cv2's TM_ constants.
int methodNumber(const py::handle& method) {
    static const char* const names[] = {"sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff", "ccoeff_normed"};
    if (py::isinstance<py::str>(method)) {
        const std::string name = py::str(method);
        for (int k = 0; k < 6; ++k) {
            if (name == names[k]) return k;
        }
        throw py::value_error("match_template: method must be one of sqdiff, sqdiff_normed, ccorr, ccorr_normed, "
                              "ccoeff, ccoeff_normed (or 0 ... 5), not \"" + name + "\"");
    }
    if (py::isinstance<py::int_>(method) && !py::isinstance<py::bool_>(method)) {
        const long number = method.cast<long>();
        if (number < 0 || number > 5) {
            throw py::value_error("match_template: method must be 0 ... 5, not " + std::to_string(number));
        }
        return static_cast<int>(number);
    }
    throw py::type_error("match_template: method must be a name or an int");
}

py::array matchTemplate(const py::handle& image, const py::handle& templ, const py::handle& method) {
    const int number = methodNumber(method);
    checkMatchTemplate(image, templ);
    const Arg image_arg{"match_template", "image"};
    const Arg templ_arg{"match_template", "template"};
    IMGFLT scores;
    if (pixelsOf(image, image_arg) == Pixels::real) {
        IMGFLT scene = toFloat(image, image_arg);
        IMGFLT pattern = toFloat(templ, templ_arg);
        requireFinite(scene, image_arg);
        requireFinite(pattern, templ_arg);
        py::gil_scoped_release unlocked;
        scores = zkMatchTemplate(std::move(scene), std::move(pattern), number);
    } else {
        IMGGRY scene = toGrey(image, image_arg);
        IMGGRY pattern = toGrey(templ, templ_arg);
        py::gil_scoped_release unlocked;
        scores = zkMatchTemplate(std::move(scene), std::move(pattern), number);
    }
    return toArray(std::move(scores));
}

}  // namespace

void bindMatch(py::module_& m) {
    m.def("ncc", &ncc, py::arg("image"), py::arg("template"), py::arg("mask") = false,
          R"(Normalised cross-correlation of a template at every pixel of an image.

image, template: uint8 (rows, cols).
Returns float32 of the image's shape. The template's pixel
((Tr - 1) // 2, (Tc - 1) // 2) -- the centre for odd sides, the upper or left
middle pixel for even ones -- lies over result pixel (i, j); image pixels
outside the image count as 0. The score is the Pearson correlation of the
template and the Tr x Tc window under it, in [-1, 1]: 1 where the window is
the template up to brightness and contrast. A window of constant value
scores 0; a template whose pixels are all equal scores NaN everywhere.
mask: template pixels of value 0 get weight 0 and stay out of its mean.
Raises ocelo.Error for an empty image or template.)");

    m.def("mult_ncc", &multNcc, py::arg("image"), py::arg("templates"), py::arg("absolute") = false,
          py::arg("mask") = false,
          R"(The best normalised cross-correlation over a stack of templates at every pixel.

image: uint8 (rows, cols). templates: uint8 (K, Tr, Tc), or a sequence of K
uint8 2-D arrays of one shape.
Returns (best, index): best float32 (rows, cols), the best score of any
template as ncc scores it (its absolute value with absolute=True); index
int16 (rows, cols), the lowest template number that reached it. Where every
score is NaN, best is -inf and index 0.
Raises ocelo.Error for an empty stack, templates of mixed shapes or an
empty image.)");

    m.def("match_template", &matchTemplate, py::arg("image"), py::arg("template"),
          py::arg("method") = "ccoeff_normed",
          R"(OpenCV's template matching (cv2.matchTemplate).

image, template: both uint8 or both float32, (rows, cols).
method: "sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff" or
  "ccoeff_normed", or cv2's TM_ number 0 ... 5.
Returns float32 (Ir - Tr + 1, Ic - Tc + 1); element (i, j) scores the
template's top-left corner at image pixel (i, j).
Raises ValueError for float operands holding NaN or infinities (OpenCV
correlates through transforms), and ocelo.Error with OpenCV's message for a
template larger than the image.)");
}

}  // namespace pyocelo
