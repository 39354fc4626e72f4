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

// Sums up for the memory checks which computation will run. Only an exact mask sets the second
// flag; the zeros rule does not. The fields are filled by position, so their order matters.
NccKind kindOf(const Operands& operands, const Mask& mask, bool valid) {
    return NccKind{operands.path == Path::real, mask.rule == MaskRule::exact, valid};
}

// Computes the scores of a single template, planes[0], so operands must hold at least one plane.
// An exact mask goes to zkNCCMascara as an image of its own; otherwise zkNCC runs, told by a flag
// whether the zeros rule applies.
IMGFLT scoresOf(const Operands& operands, const Mask& mask, const char* function) {
    const Arg image_arg{function, "image"}, templ_arg{function, "template"}, mask_arg{function, "mask"};
    // Converted here, ahead of both branches, because it reads a Python object and the GIL is
    // released further down. Without an exact mask it stays an empty image that no call receives.
    IMGGRY counted = mask.rule == MaskRule::exact ? maskImage(mask.array, mask_arg) : IMGGRY();
    const bool zeros = mask.rule == MaskRule::zeros;
    if (operands.path == Path::grey) {
        IMGGRY scene = toGrey(operands.image, image_arg);
        IMGGRY pattern = toGrey(operands.planes[0], templ_arg);
        // Declared after the conversions, this covers both returns below. The value returned is a
        // native image, so leaving without the GIL is fine.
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

// The order matters: maskOf and the fit test need the operands, and checkNcc needs the mask's rule
// and the mode. scoresOf converts the images after all of these, so a refusal costs no conversion
// there.
py::array ncc(const py::handle& image, const py::handle& templ, const py::handle& mask, const std::string& mode) {
    const char* const function = "ncc";
    const Operands operands = operandsOf(image, templ, false, function);
    const bool valid = validMode(mode, function);
    const Mask counted = maskOf(mask, operands, function);
    requireTemplatesFit(operands, function);
    checkNcc(image, templ, kindOf(operands, counted, valid));
    IMGFLT scores = scoresOf(operands, counted, function);
    // scoresOf knows nothing of the mode; "valid" is cut out of its result afterwards, using the
    // template's rows and columns.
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
    // Unlike the scene and stack, this mask is passed below without std::move.
    IMGGRY mask_image = counted.rule == MaskRule::exact ? maskImage(counted.array, Arg{function, "mask"}) : IMGGRY();
    const bool zeros = counted.rule == MaskRule::zeros;
    IMGFLT best;
    IMGSHT which;
    if (operands.path == Path::grey) {
        IMGGRY scene = toGrey(operands.image, image_arg);
        // The grey path builds its stack from the Python argument itself, the real path from the
        // planes operandsOf has already separated.
        I3DGRY stack = toGreyStack(templates, templ_arg);
        // Lasts to the end of this branch, so the GIL is held again for the cropping and for
        // toArray.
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
        // Both results are cropped with the same size, that of the first plane, so that an element
        // of which still belongs to the element of best at the same place.
        best = validPart(best, tr, tc);
        which = validPart(which, tr, tc);
    }
    return py::make_tuple(toArray(std::move(best)), toArray(std::move(which)));
}

// OpenCV's method numbers, by the names of cv2's TM_ constants.
int methodNumber(const py::handle& method) {
    // The position in this list is the OpenCV number: "sqdiff" gives 0 and "ccoeff_normed" gives
    // 5. The names must not be reordered, and the loop's bound of 6 must follow the list's length.
    static const char* const names[] = {"sqdiff", "sqdiff_normed", "ccorr", "ccorr_normed", "ccoeff", "ccoeff_normed"};
    if (py::isinstance<py::str>(method)) {
        const std::string name = py::str(method);
        for (int k = 0; k < 6; ++k) {
            if (name == names[k]) return k;
        }
        throw py::value_error("match_template: method must be one of sqdiff, sqdiff_normed, ccorr, ccorr_normed, "
                              "ccoeff, ccoeff_normed (or 0 ... 5), not \"" + name + "\"");
    }
    // Python's bool is a subclass of int, so without the second test True would pass as 1 and
    // select sqdiff_normed. NumPy integers are not Python ints and end in the TypeError below.
    if (py::isinstance<py::int_>(method) && !py::isinstance<py::bool_>(method)) {
        const long number = method.cast<long>();
        // Tested while still a long, so that narrowing to int cannot bring a large number back
        // into range.
        if (number < 0 || number > 5) {
            throw py::value_error("match_template: method must be 0 ... 5, not " + std::to_string(number));
        }
        return static_cast<int>(number);
    }
    throw py::type_error("match_template: method must be a name or an int");
}

// The method is resolved first, so a bad name is reported before the images are examined.
py::array matchTemplate(const py::handle& image, const py::handle& templ, const py::handle& method) {
    const int number = methodNumber(method);
    checkMatchTemplate(image, templ);
    const Arg image_arg{"match_template", "image"};
    const Arg templ_arg{"match_template", "template"};
    IMGFLT scores;
    // The image's dtype decides for both operands: with a float32 image, toFloat refuses a uint8
    // template, and the other way round toGrey refuses a float32 one.
    if (pixelsOf(image, image_arg) == Pixels::real) {
        IMGFLT scene = toFloat(image, image_arg);
        IMGFLT pattern = toFloat(templ, templ_arg);
        // Only the float32 path needs this test, as uint8 has no NaN or infinity.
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

// template is a C++ keyword, so the functions call the parameter templ and the Python name is
// given as a string here.
void bindMatch(py::module_& m) {
    m.def("ncc", &ncc, py::arg("image"), py::arg("template"), py::arg("mask") = py::none(), py::arg("mode") = "same",
          "The compiled form of ocelo.ncc, which documents it.");

    m.def("mult_ncc", &multNcc, py::arg("image"), py::arg("templates"), py::arg("absolute") = false,
          py::arg("mask") = py::none(), py::arg("mode") = "same",
          "The compiled form of ocelo.mult_ncc, which documents it.");

    // The default is a name, so it takes the string path of methodNumber and becomes 5.
    m.def("match_template", &matchTemplate, py::arg("image"), py::arg("template"),
          py::arg("method") = "ccoeff_normed",
          "The compiled form of ocelo.match_template, which documents it.");
}

}  // namespace pyocelo
