// The library's searches for peaks: template matches in one call, and
// circles through Canny edges and the circle transform. The Python package
// wraps their tuples in its Match and Circle named tuples.
#include <pybind11/stl.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "checks.h"
#include "memory_checks.h"
#include "ncc_operands.h"
#include "search_options.h"

namespace pyocelo {

namespace {

// The bounds of the ocelo command's --min-distance.
constexpr double kLargestDistance = 1000000;

// Opens the messages of the helpers below. Matcher.find reads its options through the same
// helpers, so a bad option there is also reported under this name.
const char* const kFind = "find_matches";

// A single 2-D template, or a (K, H, W) array or a sequence of 2-D arrays.
bool isStack(const py::handle& templates) {
    // For an array the rank decides, so a 2-D one is a single template. A list is a stack even
    // when it holds one array.
    if (py::isinstance<py::array>(templates)) return py::reinterpret_borrow<py::array>(templates).ndim() == 3;
    return py::isinstance<py::sequence>(templates) && !py::isinstance<py::str>(templates);
}

std::string typeName(const py::handle& value) {
    return std::string(py::str(py::type::of(value).attr("__name__")));
}

// A real number (int, float or a NumPy scalar); TypeError for anything else.
double realOf(const py::handle& value, const char* name) {
    // A bool would pass as a number, being an int to Python, so it is refused by name.
    if (py::isinstance<py::bool_>(value) || py::isinstance<py::str>(value) || !PyNumber_Check(value.ptr())) {
        throw py::type_error(std::string(kFind) + ": " + name + " must be a number or None, not " + typeName(value));
    }
    // Converts as Python's float() does; a value that passed the test above but cannot be
    // converted raises Python's own error from here.
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

// A whole number within least ... most (Python's ints have no bounds).
int countOf(const py::handle& value, const char* name, int least, int most) {
    // Takes what can serve as an index, so NumPy integers pass while 5.0 is a TypeError.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(std::string(kFind) + ": " + name + " must be an int or None, not " + typeName(value));
    }
    // PyNumber_Index returns a new reference, hence the steal. On failure it returns null with a
    // Python error set, which the next line throws on.
    const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    // Compared before the cast to int, so that 2**40 is reported as out of range with its full
    // value.
    if (number.cast<py::object>() < py::int_(least) || number.cast<py::object>() > py::int_(most)) {
        throw py::value_error(std::string(kFind) + ": " + name + " must lie in " + std::to_string(least) + " ... " +
                              std::to_string(most) + ", not " + py::repr(number).cast<std::string>());
    }
    return number.cast<int>();
}

// Options given as None keep the defaults of BUSCA_CASAMENTOS, except top. The template's sides
// are not set here: findMatches and Matcher.find each fill them in before the search runs.
BUSCA_CASAMENTOS searchOf(const py::object& min_score, const py::object& top, const py::object& min_distance,
                          bool absolute, bool border, bool subpixel) {
    BUSCA_CASAMENTOS busca;
    busca.absolute = absolute;
    busca.border = border;
    busca.subpixel = subpixel;
    // No top means no bound that matters: INT_MAX is also the largest value a caller may give.
    busca.top = INT_MAX;
    if (!min_score.is_none()) {
        const double value = realOf(min_score, "min_score");
        requireFiniteNumber(value, kFind, "min_score");
        busca.min_score = static_cast<float>(value);
    }
    if (!top.is_none()) busca.top = countOf(top, "top", 1, INT_MAX);
    if (!min_distance.is_none()) {
        const double value = realOf(min_distance, "min_distance");
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(value >= 0 && value <= kLargestDistance)) {
            throw py::value_error(std::string(kFind) + ": min_distance must lie in 0 ... " +
                                  std::to_string(static_cast<int>(kLargestDistance)) + ", not " + floatText(value));
        }
        busca.min_distance = value;
    }
    return busca;
}

py::list tuplesOf(const std::vector<CASAMENTO>& matches, bool subpixel) {
    py::list result;
    for (const CASAMENTO& m : matches) {
        if (subpixel) {
            result.append(py::make_tuple(m.row, m.col, m.score, m.templ));
        } else {
            // Without subpixel the positions become Python ints, so a row of 12.0 is given as 12;
            // with it they stay floats.
            result.append(py::make_tuple(static_cast<long long>(m.row), static_cast<long long>(m.col), m.score,
                                         m.templ));
        }
    }
    return result;
}

// The templates as a stack of one shape, none of them larger than the
// image: checked on the shapes alone, before anything is copied.
void requireSearchable(const Operands& operands) {
    // Comes first because the loop, and later findMatches, read planes[0].
    if (operands.planes.empty()) throw py::value_error(std::string(kFind) + ": templates must hold a template at least");
    for (const py::array& plane : operands.planes) {
        // All are compared with the first, whose sides findMatches then uses for the whole stack.
        if (plane.shape(0) != operands.planes[0].shape(0) || plane.shape(1) != operands.planes[0].shape(1)) {
            throw py::value_error(std::string(kFind) + ": templates must all have one shape");
        }
    }
    requireTemplatesFit(operands, kFind);
}

// One template is scored alone; a stack by the best of its planes, whose
// absolute scores lose their signs, which each match's own template gives
// back. `counted` is the exact rule's mask, or null.
template <class Image, class Stack>
std::vector<CASAMENTO> search(Image scene, Stack stack, const IMGGRY* counted, bool zeros, bool absolute,
                              const BUSCA_CASAMENTOS& busca) {
    // A single plane keeps the signs of its scores, so neither template numbers nor a second pass
    // for signs are needed.
    if (stack.planes() == 1) {
        return zkCasamentos(counted ? zkNCCMascara(std::move(scene), stack(0), *counted)
                                    : zkNCC(std::move(scene), stack(0), zeros),
                            busca);
    }
    IMGFLT best;
    IMGSHT which;
    if (counted) {
        // The scene and the stack are passed without a move, unlike above, because the pass for
        // signs reads them again.
        zkMultNCCMascara(scene, stack, *counted, best, which, absolute);
    } else {
        zkMultNCC(scene, stack, best, which, absolute, zeros);
    }
    std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
    // Without absolute the best scores already carry their signs.
    if (!absolute) return found;
    // Changes the matches in place, under the same mask rule that scored them.
    if (counted) {
        zkSinaisCasamentos(scene, stack, *counted, found);
    } else {
        zkSinaisCasamentos(scene, stack, zeros, found);
    }
    return found;
}

py::list findMatches(const py::handle& image, const py::handle& templates, const py::object& min_score,
                     const py::object& top, const py::object& min_distance, bool absolute, const py::handle& mask,
                     bool border, bool subpixel) {
    // The options are read before the arrays are looked at, so a bad option is reported first.
    BUSCA_CASAMENTOS busca = searchOf(min_score, top, min_distance, absolute, border, subpixel);
    const Operands operands = operandsOf(image, templates, isStack(templates), kFind);
    // Must precede maskOf and the uses of planes[0] below, since an empty stack has no first
    // plane.
    requireSearchable(operands);
    const Mask counted = maskOf(mask, operands, kFind);
    const bool real = operands.path == Path::real;
    // Made before any conversion, so that a refused call has not yet copied its arrays. It takes
    // the templates as the caller gave them and works out for itself whether they are a stack.
    checkFindMatches(image, templates, busca.top, NccKind{real, counted.rule == MaskRule::exact, false});
    busca.template_rows = static_cast<int>(operands.planes[0].shape(0));
    busca.template_cols = static_cast<int>(operands.planes[0].shape(1));

    const Arg image_arg{kFind, "image"}, templ_arg{kFind, "templates"};
    // Lives in the function's own scope because the pointer below refers to it until the search is
    // over.
    const IMGGRY mask_image = counted.rule == MaskRule::exact ? maskImage(counted.array, Arg{kFind, "mask"}) : IMGGRY();
    // Null tells search that the exact rule is off; zeros then chooses between the two remaining
    // ways.
    const IMGGRY* exact = counted.rule == MaskRule::exact ? &mask_image : nullptr;
    const bool zeros = counted.rule == MaskRule::zeros;
    std::vector<CASAMENTO> found;
    if (real) {
        IMGFLT scene = realImage(operands.image, image_arg);
        I3DFLT stack = realStack(operands.planes, templ_arg);
        // Both operands are converted by now, so the search touches no Python object. The release
        // ends with the branch, before tuplesOf needs the GIL.
        py::gil_scoped_release unlocked;
        found = search(std::move(scene), std::move(stack), exact, zeros, absolute, busca);
    } else {
        IMGGRY scene = toGrey(operands.image, image_arg);
        // One block for all planes, sized by the first. Each plane is converted into its own
        // place, which relies on requireSearchable having found equal shapes.
        I3DGRY stack(static_cast<int>(operands.planes.size()), busca.template_rows, busca.template_cols);
        for (size_t k = 0; k < operands.planes.size(); ++k) {
            stack(static_cast<int>(k)) = toGrey(operands.planes[k], templ_arg);
        }
        py::gil_scoped_release unlocked;
        found = search(std::move(scene), std::move(stack), exact, zeros, absolute, busca);
    }
    return tuplesOf(found, subpixel);
}

// The match is exact, so "Bright" is refused as well.
POLARIDADE polarityOf(const std::string& name) {
    if (name == "bright") return POLARIDADE::bright;
    if (name == "dark") return POLARIDADE::dark;
    if (name == "both") return POLARIDADE::both;
    throw py::value_error("circles: polarity must be \"bright\", \"dark\" or \"both\", not \"" + name + "\"");
}

py::list circles(const py::handle& image, int rmin, int rmax, int step, int spread,
                 std::pair<double, double> thresholds, int aperture, int count, const std::string& polarity,
                 bool nested, double min_votes) {
    // All plain arguments are checked before the image is converted, and the order decides which
    // error a call with several bad ones gets.
    requireCircleRange(rmin, rmax, step, spread, "circles");
    requireFiniteNumber(thresholds.first, "circles", "thresholds[0]");
    requireFiniteNumber(thresholds.second, "circles", "thresholds[1]");
    requireWithin(count, 1, kMostCircles, "circles", "count");
    BUSCA_CIRCULOS busca;
    busca.polarity = polarityOf(polarity);
    // This must precede the sign test: NaN < 0 is false, so NaN would get past that one.
    requireFiniteNumber(min_votes, "circles", "min_votes");
    if (min_votes < 0) throw py::value_error("circles: min_votes must be 0 or more, not " + floatText(min_votes));
    // Estimates the edge map alone, under the name circles. A refusal inside zkCirculos comes
    // later, through the translator in bindMemory.
    checkCanny(image, "circles");
    const IMGGRY grey = toGrey(image, Arg{"circles", "image"});
    busca.rmin = rmin;
    busca.rmax = rmax;
    busca.step = step;
    busca.spread = spread;
    busca.canny_low = thresholds.first;
    busca.canny_high = thresholds.second;
    busca.aperture = aperture;
    busca.nested = nested;
    busca.min_votes = static_cast<float>(min_votes);
    busca.top = count;
    std::vector<CIRCULO> found;
    {
        // The grey image is a C++ copy by now, so other Python threads can run during the search.
        // The block ends before the tuples are built.
        py::gil_scoped_release unlocked;
        found = zkCirculos(grey, busca);
    }
    py::list result;
    for (const CIRCULO& c : found) {
        // The polarity found goes out as the same words that the argument takes, for each circle
        // one of "dark" or "bright", also when both were asked for.
        result.append(py::make_tuple(c.row, c.col, c.radius, c.votes, c.dark ? "dark" : "bright"));
    }
    return result;
}

}  // namespace

// No argument has a default here, so a caller must pass every one, with None where an option of
// the match search is unset.
void bindPeaks(py::module_& m) {
    m.def("_find_matches", &findMatches, py::arg("image"), py::arg("templates"), py::arg("min_score"),
          py::arg("top"), py::arg("min_distance"), py::arg("absolute"), py::arg("mask"), py::arg("border"),
          py::arg("subpixel"));
    m.def("_circles", &circles, py::arg("image"), py::arg("rmin"), py::arg("rmax"), py::arg("step"),
          py::arg("spread"), py::arg("thresholds"), py::arg("aperture"), py::arg("count"), py::arg("polarity"),
          py::arg("nested"), py::arg("min_votes"));
}

// Gives Matcher.find the option rules of find_matches, since searchOf itself is hidden in the
// unnamed namespace. The caller still has to set the template's sides.
BUSCA_CASAMENTOS searchOptionsOf(const py::object& min_score, const py::object& top, const py::object& min_distance,
                                 bool absolute, bool border, bool subpixel) {
    return searchOf(min_score, top, min_distance, absolute, border, subpixel);
}

// Lets Matcher.find return the same tuples as find_matches; subpixel must be the value that the
// search was made with, or fractions are cut off.
py::list matchTuples(const std::vector<CASAMENTO>& matches, bool subpixel) { return tuplesOf(matches, subpixel); }

}  // namespace pyocelo
