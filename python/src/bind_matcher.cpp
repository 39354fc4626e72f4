// Matcher: a template prepared for scenes of one shape, scoring each scene
// as ncc would, to the bit, without remaking the template's spectrum.
#include <pybind11/stl.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "memory_checks.h"
#include "ncc_operands.h"
#include "search_options.h"

namespace pyocelo {

namespace {

// The matches as the package's Match tuples, as find_matches gives them.
py::list matchList(const std::vector<CASAMENTO>& found, bool subpixel) {
    const py::object match = py::module_::import("ocelo").attr("Match");
    // The name is looked up at each call, not when the module loads, and each tuple is unpacked
    // into Match's arguments: row, col, score and template number.
    py::list result;
    for (const py::handle tuple : matchTuples(found, subpixel)) result.append(match(*py::reinterpret_borrow<py::tuple>(tuple)));
    return result;
}

std::string shapeOf(int rows, int cols) { return "(" + std::to_string(rows) + ", " + std::to_string(cols) + ")"; }

// The prepared forms, made as scenes ask for them: a uint8 template keeps
// the 8-bit form for uint8 scenes and gets a float one at its first scene
// of another dtype, as ncc would take that pair on its float path.
class Matcher {
public:
    // The order of the steps matters: the sides are checked before they are narrowed, the template
    // before the mask that is read against it, and prepare comes last because it uses templ_,
    // mask_, mask_image_ and both shapes.
    Matcher(const py::handle& templ, std::pair<long long, long long> shape, const py::handle& mask) {
        // The sides arrive as long long, so that a side such as 2147483648, one above INT_MAX, is
        // refused here and does not wrap in the casts below.
        if (shape.first < 1 || shape.second < 1 || shape.first > INT_MAX || shape.second > INT_MAX) {
            throw py::value_error("Matcher: shape must be two sides of 1 or more, not (" +
                                  std::to_string(shape.first) + ", " + std::to_string(shape.second) + ")");
        }
        rows_ = static_cast<int>(shape.first);
        cols_ = static_cast<int>(shape.second);
        // A 1 x 1 uint8 stand-in for the scene: the template's own checks
        // and its dtype's path.
        const py::array stand_in = py::array_t<uint8_t>({py::ssize_t{1}, py::ssize_t{1}});
        const Operands operands = operandsOf(stand_in, templ, false, "Matcher");
        templ_ = operands.planes[0];
        template_rows_ = static_cast<int>(templ_.shape(0));
        template_cols_ = static_cast<int>(templ_.shape(1));
        // One side too large is enough to refuse: a 5 x 9 template fails for 20 x 8 scenes, while
        // a 5 x 8 one passes, as equal sides are allowed.
        if (template_rows_ > rows_ || template_cols_ > cols_) {
            throw py::value_error("Matcher: the template " + shapeOf(template_rows_, template_cols_) +
                                  " is larger than the scenes " + shapeOf(rows_, cols_));
        }
        mask_ = maskOf(mask, operands, "Matcher");
        // Filled under the exact rule alone, and before prepare, which hands it to the MODELO_NCC
        // constructor in that case.
        if (mask_.rule == MaskRule::exact) mask_image_ = maskImage(mask_.array, Arg{"Matcher", "mask"});
        // Makes the form for the template's own dtype at once, so that a failure to make it is
        // raised by the constructor and not by the first scene.
        prepare(operands.path);
    }

    // The mode and the scene's shape are checked first, then the memory, and only then is the
    // scene converted. The valid part is cut from the full score map, so both exist together for a
    // while; checkNcc is told so through the kind's last field.
    py::array ncc(const py::handle& scene, const std::string& mode) {
        const char* const function = "Matcher.ncc";
        const bool valid = validMode(mode, function);
        const Operands operands = sceneOperands(scene, function);
        checkNcc(scene, templ_, NccKind{operands.path == Path::real, mask_.rule == MaskRule::exact, valid});
        IMGFLT scores = scoresOf(operands, function);
        if (valid) scores = validPart(scores, template_rows_, template_cols_);
        return toArray(std::move(scores));
    }

    py::list find(const py::handle& scene, const py::object& min_score, const py::object& top,
                  const py::object& min_distance, bool absolute, bool border, bool subpixel) {
        const char* const function = "Matcher.find";
        // The options are read before the scene is looked at, so a bad option is reported first.
        BUSCA_CASAMENTOS search = searchOptionsOf(min_score, top, min_distance, absolute, border, subpixel);
        const Operands operands = sceneOperands(scene, function);
        // The last field of the kind is false because the search runs on the whole score map, with
        // no valid part cut from it.
        checkFindMatches(scene, templ_, search.top,
                         NccKind{operands.path == Path::real, mask_.rule == MaskRule::exact, false});
        // searchOptionsOf knows nothing of the template, so its sides are filled in here, before
        // zkCasamentos gets the search.
        search.template_rows = template_rows_;
        search.template_cols = template_cols_;
        const IMGFLT scores = scoresOf(operands, function);
        std::vector<CASAMENTO> found;
        {
            // The search works on C++ data alone. The inner block ends the release, so that
            // matchList builds its Python objects with the GIL held again.
            py::gil_scoped_release unlocked;
            found = zkCasamentos(scores, search);
        }
        return matchList(found, subpixel);
    }

    std::pair<int, int> shape() const { return {rows_, cols_}; }
    std::pair<int, int> templateShape() const { return {template_rows_, template_cols_}; }

private:
    Operands sceneOperands(const py::handle& scene, const char* function) const {
        // The scene is paired with the stored template, so the path follows from both dtypes and
        // may differ from one scene to the next.
        Operands operands = operandsOf(scene, templ_, false, function);
        const int rows = static_cast<int>(operands.image.shape(0)), cols = static_cast<int>(operands.image.shape(1));
        if (rows != rows_ || cols != cols_) {
            throw py::value_error(std::string(function) + ": image must have the prepared shape " +
                                  shapeOf(rows_, cols_) + ", not " + shapeOf(rows, cols));
        }
        return operands;
    }

    // Made with the GIL held: one thread makes a form, the others wait.
    const MODELO_NCC& prepare(Path path) {
        // One slot for each path. A slot is filled only after its form is complete, so a
        // constructor that throws leaves it empty and the next call tries again.
        std::unique_ptr<MODELO_NCC>& slot = path == Path::grey ? grey_ : real_;
        if (slot) return *slot;
        const bool zeros = mask_.rule == MaskRule::zeros, exact = mask_.rule == MaskRule::exact;
        if (path == Path::grey) {
            // The pattern is converted again from templ_ for each form; the finished form is kept
            // in the slot, the pattern is not.
            IMGGRY pattern = toGrey(templ_, Arg{"Matcher", "template"});
            slot = std::make_unique<MODELO_NCC>(exact ? MODELO_NCC(pattern, mask_image_, rows_, cols_)
                                                      : MODELO_NCC(pattern, rows_, cols_, zeros));
        } else {
            IMGFLT pattern = realImage(templ_, Arg{"Matcher", "template"});
            slot = std::make_unique<MODELO_NCC>(exact ? MODELO_NCC(pattern, mask_image_, rows_, cols_)
                                                      : MODELO_NCC(pattern, rows_, cols_, zeros));
        }
        return *slot;
    }

    IMGFLT scoresOf(const Operands& operands, const char* function) {
        // The reference stays good after the GIL is released, because a filled slot is not
        // replaced while the Matcher lives.
        const MODELO_NCC& prepared = prepare(operands.path);
        const Arg scene_arg{function, "image"};
        if (operands.path == Path::grey) {
            const IMGGRY scene = toGrey(operands.image, scene_arg);
            // The scene is converted before this line, as that reads a Python array. The GIL comes
            // back when the function returns, after the scores are computed.
            py::gil_scoped_release unlocked;
            return prepared.ncc(scene);
        }
        const IMGFLT scene = realImage(operands.image, scene_arg);
        py::gil_scoped_release unlocked;
        return prepared.ncc(scene);
    }

    // Once the constructor is done, 1 <= rows_ and cols_, and each template side is at most the
    // scene's side. The sides do not change afterwards.
    int rows_ = 0, cols_ = 0, template_rows_ = 0, template_cols_ = 0;
    // Kept after construction for two uses: sceneOperands pairs it with each scene, and prepare
    // reads it when the second form is first needed.
    py::array templ_;
    Mask mask_;
    // Stays empty unless mask_.rule is MaskRule::exact.
    IMGGRY mask_image_;
    // Null until prepare fills them. A Matcher whose scenes take both paths holds both forms until
    // it is destroyed.
    std::unique_ptr<MODELO_NCC> grey_, real_;
};

const char* const kMatcherDoc = "The compiled form of ocelo.Matcher, which documents it.";

const char* const kNccDoc = "The compiled form of ocelo.Matcher.ncc, which documents it.";

const char* const kFindDoc = "The compiled form of ocelo.Matcher.find, which documents it.";

}  // namespace

// In find, all options after the image must be given by keyword. An option left at None reaches
// searchOptionsOf as None, which keeps the search's own default, or INT_MAX for top.
void bindMatcher(py::module_& m) {
    py::class_<Matcher>(m, "Matcher", kMatcherDoc)
        .def(py::init<const py::handle&, std::pair<long long, long long>, const py::handle&>(), py::arg("template"),
             py::arg("shape"), py::arg("mask") = py::none())
        .def("ncc", &Matcher::ncc, py::arg("image"), py::arg("mode") = "same", kNccDoc)
        .def("find", &Matcher::find, py::arg("image"), py::kw_only(), py::arg("min_score") = py::none(),
             py::arg("top") = py::none(), py::arg("min_distance") = py::none(), py::arg("absolute") = false,
             py::arg("border") = false, py::arg("subpixel") = false, kFindDoc)
        .def_property_readonly("shape", &Matcher::shape, "The scenes' (rows, cols).")
        .def_property_readonly("template_shape", &Matcher::templateShape, "The template's (rows, cols).");
}

}  // namespace pyocelo
