/*
 * Turns the Python arguments of a cross-correlation call into checked operands, and those into the
 * library's images. operandsOf comes first: it gathers the arrays, checks dtype and rank, and
 * chooses the path. requireTemplatesFit and maskOf then judge shapes against its result, still
 * without reading an element. Only realImage, realStack and maskImage go through the elements, by
 * way of visitElements, and they alone can refuse NaN or infinite values. Nothing is kept between
 * calls, and errors carry the names of the call and, where one is at fault, the argument.
 */
#include "ncc_operands.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace pyocelo {

namespace {

const char* const kAcceptedNames = "uint8, uint16, int16, float32, float64 or bool";

std::string prefix(Arg arg) { return std::string(arg.function) + ": " + arg.name; }

std::string typeName(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

std::string dtypeName(const py::array& array) { return py::str(array.dtype()); }

// Written as Python writes a tuple, with the trailing comma for one dimension: (5,) but (5, 7).
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

std::string sizeText(py::ssize_t rows, py::ssize_t cols) { return std::to_string(rows) + " x " + std::to_string(cols); }

// Kind and item size are compared rather than whole dtypes, so byte order plays no part: a
// big-endian float32 array passes as 'f' with 4 bytes, and visitElements later has it converted to
// native order.
bool hasDtype(const py::array& array, char kind, int itemsize) {
    const py::dtype dtype = array.dtype();
    return dtype.kind() == kind && dtype.itemsize() == itemsize;
}

bool isUint8(const py::array& array) { return hasDtype(array, 'u', 1); }

bool isAccepted(const py::array& array) {
    return hasDtype(array, 'u', 1) || hasDtype(array, 'u', 2) || hasDtype(array, 'i', 2) ||
           hasDtype(array, 'f', 4) || hasDtype(array, 'f', 8) || hasDtype(array, 'b', 1);
}

void requireAccepted(const py::array& array, Arg arg) {
    if (isAccepted(array)) return;
    throw py::type_error(prefix(arg) + " must be a " + kAcceptedNames + " array, not " + dtypeName(array));
}

// An array is borrowed as it is, without a copy. Text and None are refused first because
// numpy.asarray would wrap them in a 0-d array, and the error would then speak of a dtype the
// caller never chose. Other values go through asarray, so a nested list of Python floats arrives
// as float64 and is accepted, while one of Python ints becomes a wider integer type than those
// accepted and is refused.
py::array asArray(const py::handle& value, Arg arg) {
    if (py::isinstance<py::array>(value)) return py::reinterpret_borrow<py::array>(value);
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || value.is_none()) {
        throw py::type_error(prefix(arg) + " must be a NumPy array, not " + typeName(value));
    }
    return py::module_::import("numpy").attr("asarray")(value);
}

// The images take their sides as int, so this check must precede the casts in realImage, realStack
// and maskImage.
void requireSides(const py::array& array, Arg arg) {
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (array.shape(d) > INT_MAX) throw py::value_error(prefix(arg) + " has a side too large for an image");
    }
}

// One 2-D operand. A 3-D array is a colour image or a stack, which these
// calls do not take in its place: a kind of array refused, hence TypeError.
py::array planeOf(const py::handle& value, Arg arg) {
    py::array array = asArray(value, arg);
    // The dtype is judged before the rank, so a 3-D int64 array is reported for its dtype and not
    // as a colour image.
    requireAccepted(array, arg);
    if (array.ndim() == 3) {
        throw py::type_error(prefix(arg) + " must be a 2-D (rows, cols) array of " + kAcceptedNames +
                             ", not a 3-D array of the shape " + shapeText(array) +
                             " (colour images are not taken: convert them to grey)");
    }
    if (array.ndim() != 2) {
        throw py::value_error(prefix(arg) + " must have the shape (rows, cols), not " + shapeText(array));
    }
    requireSides(array, arg);
    return array;
}

// Gives the planes in order, from either form of stack. A 3-D array is checked once as a whole and
// then split along its first axis; a sequence has each element checked by planeOf, so its planes
// may differ in dtype and size.
std::vector<py::array> stackOf(const py::handle& value, Arg arg) {
    std::vector<py::array> planes;
    if (py::isinstance<py::array>(value)) {
        const auto array = py::reinterpret_borrow<py::array>(value);
        requireAccepted(array, arg);
        if (array.ndim() != 3) {
            throw py::value_error(prefix(arg) + " must have the shape (planes, rows, cols), not " +
                                  shapeText(array));
        }
        requireSides(array, arg);
        // Indexing with one integer gives a view, not a copy: a (5, 20, 30) array yields five 20 x
        // 30 planes that share its memory.
        for (py::ssize_t k = 0; k < array.shape(0); ++k) planes.push_back(array[py::int_(k)]);
    } else if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
        for (const py::handle plane : py::reinterpret_borrow<py::sequence>(value)) planes.push_back(planeOf(plane, arg));
    } else {
        throw py::type_error(prefix(arg) + " must be a NumPy array or a sequence of them, not " + typeName(value));
    }
    if (planes.size() > static_cast<size_t>(INT_MAX)) throw py::value_error(prefix(arg) + " has too many planes");
    return planes;
}

// Calls `visit(elements, count)` with the array's elements in row-major
// order, as the native type of its dtype (one of the accepted ones).
template <class Visit>
void visitElements(const py::array& array, Visit&& visit) {
    // The argument serves only to carry the type T. A new array is made only where the given one
    // is not already dense, row-major and native; it lives until this lambda returns, so visit
    // must not keep the pointer.
    auto as = [&](auto typed) {
        using T = decltype(typed);
        const auto dense = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(array);
        if (!dense) throw py::error_already_set();
        visit(dense.data(), static_cast<size_t>(dense.size()));
    };
    if (hasDtype(array, 'u', 1)) return as(uint8_t{});
    if (hasDtype(array, 'u', 2)) return as(uint16_t{});
    if (hasDtype(array, 'i', 2)) return as(int16_t{});
    if (hasDtype(array, 'f', 4)) return as(float{});
    if (hasDtype(array, 'f', 8)) return as(double{});
    // Bool is what remains after the other accepted dtypes, so callers must have passed the array
    // through isAccepted; another dtype would be cast to bool here.
    return as(bool{});
}

template <class T>
constexpr bool kFloating = std::is_floating_point_v<T>;

}  // namespace

// The stacked flag decides how templates is read, not its rank: without it, a 3-D array is refused
// by planeOf.
Operands operandsOf(const py::handle& image, const py::handle& templates, bool stacked, const char* function) {
    Operands operands;
    operands.image = planeOf(image, Arg{function, "image"});
    operands.stacked = stacked;
    if (stacked) {
        operands.planes = stackOf(templates, Arg{function, "templates"});
    } else {
        operands.planes.push_back(planeOf(templates, Arg{function, "template"}));
    }
    bool grey = isUint8(operands.image);
    // A stack with no planes still has a dtype, which the loop below cannot see: a float32 array
    // of the shape (0, 8, 8) takes the float path even with a uint8 image.
    if (py::isinstance<py::array>(templates)) grey = grey && isUint8(py::reinterpret_borrow<py::array>(templates));
    for (const py::array& plane : operands.planes) grey = grey && isUint8(plane);
    operands.path = grey ? Path::grey : Path::real;
    return operands;
}

// Both sides must fit on their own, whatever the area: a 10 x 50 template is refused for a 40 x 40
// image because 50 exceeds 40.
void requireTemplatesFit(const Operands& operands, const char* function) {
    const py::ssize_t rows = operands.image.shape(0), cols = operands.image.shape(1);
    if (rows == 0 || cols == 0) return;
    for (const py::array& plane : operands.planes) {
        const py::ssize_t tr = plane.shape(0), tc = plane.shape(1);
        if (tr == 0 || tc == 0 || (tr <= rows && tc <= cols)) continue;
        throw py::value_error(std::string(function) + (operands.stacked ? ": the templates (" : ": the template (") +
                              sizeText(tr, tc) + ", rows x cols) " + (operands.stacked ? "are" : "is") +
                              " larger than the image (" + sizeText(rows, cols) + ")");
    }
}

Mask maskOf(const py::handle& mask, const Operands& operands, const char* function) {
    Mask result;
    if (mask.is_none()) return result;
    // NumPy's bool is not a subclass of Python's, so it is looked for separately; without that,
    // numpy.True_ would end in the TypeError below.
    if (py::isinstance<py::bool_>(mask) || py::isinstance(mask, py::module_::import("numpy").attr("bool_"))) {
        result.rule = py::bool_(py::reinterpret_borrow<py::object>(mask)) ? MaskRule::zeros : MaskRule::none;
        return result;
    }
    const std::string what = std::string(function) + ": mask must be None, a bool or an array of the template's shape";
    if (!py::isinstance<py::array>(mask)) throw py::type_error(what + ", not " + typeName(mask));
    result.array = py::reinterpret_borrow<py::array>(mask);
    if (!isAccepted(result.array)) {
        throw py::type_error(what + " of " + kAcceptedNames + ", not an array of " + dtypeName(result.array));
    }
    // The shape is held against the first plane. With no planes there is nothing to compare, and
    // the mask is taken as it is.
    if (!operands.planes.empty()) {
        const py::array& plane = operands.planes[0];
        if (result.array.ndim() != 2 || result.array.shape(0) != plane.shape(0) ||
            result.array.shape(1) != plane.shape(1)) {
            throw py::value_error(std::string(function) + ": mask must have the template's shape " +
                                  shapeText(plane) + ", not " + shapeText(result.array));
        }
    }
    result.rule = MaskRule::exact;
    return result;
}

// Unlike modeLetter, this refuses "full", since these calls have only the two modes.
bool validMode(const std::string& mode, const char* function) {
    if (mode == "same") return false;
    if (mode == "valid") return true;
    throw py::value_error(std::string(function) + ": mode must be \"same\" or \"valid\", not \"" + mode + "\"");
}

// Expects a 2-D array, as planeOf returns, since both sides are read without a look at the rank.
IMGFLT realImage(const py::array& array, Arg arg) {
    requireSides(array, arg);
    IMGFLT image;
    image.resizeUninitialised(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)));
    if (image.total() == 0) return image;
    float* out = image.data();
    visitElements(array, [&](const auto* in, size_t count) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(in)>>;
        for (size_t k = 0; k < count; ++k) out[k] = static_cast<float>(in[k]);
        if constexpr (kFloating<T>) {
            // Integers and bool always fit float32, so only floating input needs this second pass.
            // It tests the converted value, which catches both cases at once, and the source value
            // then tells them apart: a float64 of 1e39 turns infinite only in float32 and is
            // reported as beyond the range, while a NaN was already one in the input.
            for (size_t k = 0; k < count; ++k) {
                if (std::isfinite(out[k])) continue;
                if (!std::isfinite(in[k])) throw py::value_error(prefix(arg) + " holds NaN or infinite values");
                throw py::value_error(prefix(arg) + " holds values beyond float32's range (" +
                                      py::repr(py::float_(static_cast<double>(in[k]))).cast<std::string>() + ")");
            }
        }
    });
    return image;
}

I3DFLT realStack(const std::vector<py::array>& planes, Arg arg) {
    I3DFLT stack;
    // An empty stack has no first plane to take the size from, so it is returned before planes[0]
    // is read.
    if (planes.empty()) return stack;
    stack.resize(static_cast<int>(planes.size()), static_cast<int>(planes[0].shape(0)),
                 static_cast<int>(planes[0].shape(1)));
    // Planes of another size than the first keep it: the library judges
    // the stack.
    for (size_t k = 0; k < planes.size(); ++k) stack(static_cast<int>(k)) = realImage(planes[k], arg);
    return stack;
}

// Any nonzero value counts as 1, so -3 and 0.5 select a pixel just as 255 does. The comparison is
// made in the array's own type: a float64 of 1e-60 gives 1, where a conversion to float32
// beforehand would have made it 0.
IMGGRY maskImage(const py::array& array, Arg arg) {
    requireSides(array, arg);
    IMGGRY mask;
    mask.resizeUninitialised(static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)));
    if (mask.total() == 0) return mask;
    uint8_t* out = mask.data();
    visitElements(array, [&](const auto* in, size_t count) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(in)>>;
        for (size_t k = 0; k < count; ++k) {
            if constexpr (kFloating<T>) {
                // NaN compares unequal to 0 and would silently select its pixel, so the check
                // comes before the comparison.
                if (!std::isfinite(in[k])) throw py::value_error(prefix(arg) + " holds NaN or infinite values");
            }
            out[k] = in[k] != 0 ? 1 : 0;
        }
    });
    return mask;
}

}  // namespace pyocelo
