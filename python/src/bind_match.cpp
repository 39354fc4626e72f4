// Normalised cross-correlation for one template or a stack, and OpenCV's
// template matching.
#include <pybind11/stl.h>

#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "errors.h"
#include "memory_checks.h"
#include "ncc_operands.h"

namespace pyocelo {

namespace {

NccKind kindOf(const Operands& operands, const Mask& mask, bool valid) {
    return NccKind{operands.path == Path::real, mask.rule == MaskRule::exact, valid};
}

IMGFLT scoresOf(const Operands& operands, const Mask& mask, const char* function) {
    const Arg image_arg{function, "image"}, templ_arg{function, "template"}, mask_arg{function, "mask"};
    IMGGRY counted = mask.rule == MaskRule::exact ? maskImage(mask.array, mask_arg) : IMGGRY();
    const bool zeros = mask.rule == MaskRule::zeros;
    if (operands.path == Path::grey) {
        IMGGRY scene = toGrey(operands.image, image_arg);
        IMGGRY pattern = toGrey(operands.planes[0], templ_arg);
        py::gil_scoped_release unlocked;
        if (mask.rule == MaskRule::exact) return zkNCCMascara(std::move(scene), std::move(pattern), std::move(counted));
        return zkNCC(std::move(scene), std::move(pattern), zeros);
    }
    IMGFLT scene = realImage(operands.image, image_arg);
    IMGFLT pattern = realImage(operands.planes[0], templ_arg);
    py::gil_scoped_release unlocked;
    if (mask.rule == MaskRule::exact) return zkNCCMascara(std::move(scene), std::move(pattern), std::move(counted));
    return zkNCC(std::move(scene), std::move(pattern), zeros);
}

py::array ncc(const py::handle& image, const py::handle& templ, const py::handle& mask, const std::string& mode) {
    const char* const function = "ncc";
    const Operands operands = operandsOf(image, templ, false, function);
    const bool valid = validMode(mode, function);
    const Mask counted = maskOf(mask, operands, function);
    requireTemplatesFit(operands, function);
    checkNcc(image, templ, kindOf(operands, counted, valid));
    IMGFLT scores = scoresOf(operands, counted, function);
    if (valid) {
        scores = validPart(scores, static_cast<int>(operands.planes[0].shape(0)),
                           static_cast<int>(operands.planes[0].shape(1)));
    }
    return toArray(std::move(scores));
}

py::tuple multNcc(const py::handle& image, const py::handle& templates, bool absolute, const py::handle& mask,
                  const std::string& mode) {
    const char* const function = "mult_ncc";
    const Operands operands = operandsOf(image, templates, true, function);
    const bool valid = validMode(mode, function);
    const Mask counted = maskOf(mask, operands, function);
    // The library reads the first plane of any stack before it judges the
    // stack, so an empty one would report as an internal fault.
    if (operands.planes.empty()) raiseError("the stack of templates is empty: mult_ncc needs one template at least");
    requireTemplatesFit(operands, function);
    checkMultNcc(image, templates, kindOf(operands, counted, valid));
    const Arg image_arg{function, "image"}, templ_arg{function, "templates"};
    IMGGRY mask_image = counted.rule == MaskRule::exact ? maskImage(counted.array, Arg{function, "mask"}) : IMGGRY();
    const bool zeros = counted.rule == MaskRule::zeros;
    IMGFLT best;
    IMGSHT which;
    if (operands.path == Path::grey) {
        IMGGRY scene = toGrey(operands.image, image_arg);
        I3DGRY stack = toGreyStack(templates, templ_arg);
        py::gil_scoped_release unlocked;
        if (counted.rule == MaskRule::exact) {
            zkMultNCCMascara(std::move(scene), std::move(stack), mask_image, best, which, absolute);
        } else {
            zkMultNCC(std::move(scene), std::move(stack), best, which, absolute, zeros);
        }
    } else {
        IMGFLT scene = realImage(operands.image, image_arg);
        I3DFLT stack = realStack(operands.planes, templ_arg);
        py::gil_scoped_release unlocked;
        if (counted.rule == MaskRule::exact) {
            zkMultNCCMascara(std::move(scene), std::move(stack), mask_image, best, which, absolute);
        } else {
            zkMultNCC(std::move(scene), std::move(stack), best, which, absolute, zeros);
        }
    }
    if (valid && !operands.planes.empty()) {
        const int tr = static_cast<int>(operands.planes[0].shape(0)), tc = static_cast<int>(operands.planes[0].shape(1));
        best = validPart(best, tr, tc);
        which = validPart(which, tr, tc);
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
    m.def("ncc", &ncc, py::arg("image"), py::arg("template"), py::arg("mask") = py::none(), py::arg("mode") = "same",
          R"doc(Normalised cross-correlation of a template at every position of an image.

Parameters
----------
image : ndarray (rows, cols)
    uint8, uint16, int16, float32, float64 or bool.
template : ndarray (Tr, Tc)
    The same dtypes, no side larger than the image's.
mask : None, bool or ndarray (Tr, Tc), optional
    None or False: every template pixel counts. True: template pixels of
    value 0 get weight 0 and stay out of the template's mean and norm,
    while the window's mean and spread cover the whole window. An array of
    the template's shape (any dtype above; nonzero elements count): the
    exact rule, the mask selecting the template pixels and the window
    pixels over which both means and norms are taken.
mode : {"same", "valid"}
    "same": a score for every image pixel, with the template's anchor
    pixel over it. "valid": only the positions where the template lies
    wholly inside the image.

Returns
-------
ndarray of float32
    (rows, cols) with mode="same"; (rows - Tr + 1, cols - Tc + 1) with
    mode="valid", whose element (i, j) puts the template's top-left corner
    on image pixel (i, j): the "same" result's element
    (i + (Tr - 1) // 2, j + (Tc - 1) // 2).

Raises
------
TypeError
    For an array of another dtype (int32, complex64, ...), a 3-D array
    (a colour image) or a mask of another type.
ValueError
    For a template larger than the image on either side (in every mode),
    a mask of another shape than the template's, a mode other than "same"
    or "valid", NaN or infinite values in a float operand, or a call that
    would need more than the memory limit.
ocelo.Error
    For an empty image or template (the library's report).

Notes
-----
Paths. Two uint8 operands take the library's 8-bit path. Any other mix
takes the float path, which converts every operand to float32: uint16
and int16 exactly, bool as 0 and 1, float64 rounded to the nearest
float32 -- the scores are those of the rounded values. The float path is
accurate for any offset and range of the data: within 1e-5 of a
double-precision computation wherever the window's standard deviation is
at least 1e-4 of the image's range.

Score. The Pearson correlation of the template and the window under it,
in [-1, 1]: 1 where the window is the template up to brightness and
contrast, -1 where it is its negative. A window of constant value (on
its counted pixels, under a mask array) scores 0. A template of norm 0
(all pixels equal; with a mask, all counted pixels equal or none
counted) scores NaN everywhere.

Geometry and border. In "same" mode the template's pixel
((Tr - 1) // 2, (Tc - 1) // 2) -- the centre for odd sides, the upper or
left middle pixel for even ones -- lies over result pixel (i, j), and
image pixels outside the image count as 0: the border band, where the
template reaches past the image, is scored against those zeros.
scikit-image's match_template(pad_input=True) pads with zeros too but
puts the template's pixel (Tr // 2, Tc // 2) there, the same pixel for
odd sides only. "valid" mode has the geometry of match_template with
pad_input=False and of cv2.matchTemplate.

Masks. A mask array gives OpenCV's masked TM_CCOEFF_NORMED
(cv2.matchTemplate(image, template, cv2.TM_CCOEFF_NORMED, mask=m)): a
window equal to the template on the counted pixels, up to brightness and
contrast, scores 1 whatever lies under the others. mask=True is the
library's older rule (the template's zeros left out, the window taken
whole), kept for the callers that rely on it; no peer computes it.

Examples
--------
>>> import numpy as np, ocelo
>>> scene = np.random.default_rng(0).random((64, 80))   # float64 in [0, 1]
>>> scores = ocelo.ncc(scene, scene[20:31, 30:41], mode="valid")
>>> scores.shape
(54, 70)
>>> divmod(int(np.argmax(scores)), scores.shape[1]), round(float(scores.max()), 4)
((20, 30), 1.0)
)doc");

    m.def("mult_ncc", &multNcc, py::arg("image"), py::arg("templates"), py::arg("absolute") = false,
          py::arg("mask") = py::none(), py::arg("mode") = "same",
          R"doc(The best normalised cross-correlation over a stack of templates at every position.

Parameters
----------
image : ndarray (rows, cols)
    uint8, uint16, int16, float32, float64 or bool.
templates : ndarray (K, Tr, Tc) or sequence of K ndarrays (Tr, Tc)
    The same dtypes (planes of a sequence may mix them), no side larger
    than the image's.
absolute : bool
    Compare and keep the modulus of each score, so that a
    contrast-inverted copy of a template counts as a match.
mask : None, bool or ndarray (Tr, Tc), optional
    As ncc's, one mask for every template.
mode : {"same", "valid"}
    As ncc's; both results are cut the same way.

Returns
-------
best : ndarray of float32
    Each position's best score over the templates, as ncc scores them
    (the modulus with absolute=True); -inf where every score is NaN.
index : ndarray of int16
    The lowest template number that reached it (0 where every score is
    NaN).

Raises
------
TypeError
    As ncc, for any operand or plane.
ValueError
    As ncc; also for templates that are not (K, Tr, Tc).
ocelo.Error
    For an empty stack or image and for templates of mixed shapes (the
    library's reports).

Notes
-----
Each template is scored exactly as ncc scores it alone, with the same
paths (two uint8 operands -- the image and every plane -- take the 8-bit
path, anything else the float path with float64 rounded to float32),
geometry, border rule, flat-window rule (0), norm-0 rule (NaN) and mask
rules; the image's transform and window sums are computed once for the
stack. Ties keep the lowest template number.

Examples
--------
>>> import numpy as np, ocelo
>>> scene = np.random.default_rng(1).integers(0, 4096, (48, 64)).astype(np.uint16)
>>> best, index = ocelo.mult_ncc(scene, [scene[30:39, 40:47], scene[10:19, 20:27]], mode="valid")
>>> best.shape, int(index[10, 20]), round(float(best[10, 20]), 4)
((40, 58), 1, 1.0)
)doc");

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
