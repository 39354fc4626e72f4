/*
 * Converts NumPy arrays to the image library's classes and back, and refuses arguments that do not
 * fit. On the way in, the value becomes an array, its dtype and shape are checked, contiguous()
 * gives it a gap-free row-major layout, and the pixels are copied into a new image; toFloatPlane
 * stays in NumPy's own storage instead. On the way out, a 2-D grid image gives its pixel block to
 * the array without a copy, while binary images and stacks are copied into a fresh array. A wrong
 * type or dtype raises TypeError, a wrong shape or a non-finite value ValueError, with a message
 * that starts with the function and argument names in Arg.
 */
#include "arrays.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pyocelo {

namespace {

// A dtype is recognised by kind and itemsize together: kind 'f' alone would also admit float64.
// Byte order is not compared, so a byte-swapped float32 array passes and is converted later by
// contiguous(). The name serves only the error messages.
struct Expected {
    char kind;  // NumPy's dtype kind letter
    int itemsize;
    const char* name;
};

constexpr Expected kUint8{'u', 1, "uint8"};
constexpr Expected kInt16{'i', 2, "int16"};
constexpr Expected kFloat32{'f', 4, "float32"};
constexpr Expected kComplex64{'c', 8, "complex64"};
constexpr Expected kBool{'b', 1, "bool"};

std::string prefix(Arg arg) { return std::string(arg.function) + ": " + arg.name; }

// An existing array is borrowed, not copied. Strings, bytes and None are refused first, because
// numpy.asarray would accept them and the complaint would then be about an odd dtype. Other values
// go through numpy.asarray, so a list of Python floats becomes float64 and fails a later float32
// check.
py::array asArray(const py::handle& value, Arg arg) {
    if (py::isinstance<py::array>(value)) return py::reinterpret_borrow<py::array>(value);
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || value.is_none()) {
        throw py::type_error(prefix(arg) + " must be a NumPy array, not " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    return py::module_::import("numpy").attr("asarray")(value);
}

bool hasDtype(const py::array& array, const Expected& expected) {
    const py::dtype dtype = array.dtype();
    return dtype.kind() == expected.kind && dtype.itemsize() == expected.itemsize;
}

std::string dtypeName(const py::array& array) { return py::str(array.dtype()); }

// Writes the shape as Python prints a tuple: "(4, 5)" for two sides, "(4,)" for one and "()" for
// none.
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

void requireDtype(const py::array& array, const Expected& expected, Arg arg) {
    if (!hasDtype(array, expected)) {
        throw py::type_error(prefix(arg) + " must be a " + expected.name + " array, not " + dtypeName(array));
    }
}

// Image sides are int while NumPy's are wider, so this has to run before the sides are narrowed by
// static_cast<int>.
void requireSides(const py::array& array, Arg arg) {
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (array.shape(d) > INT_MAX) throw py::value_error(prefix(arg) + " has a side too large for an image");
    }
}

// A C-contiguous array of native byte order with T elements: the argument
// itself when it already is one, else a copy.
template <class T>
py::array_t<T, py::array::c_style> contiguous(const py::array& array, const Expected& expected, Arg arg) {
    // The dtype test must come before ensure(): with forcecast, NumPy would convert float64 to
    // float32 without a word. After the test, only the layout, strides or byte order can still
    // change.
    requireDtype(array, expected, arg);
    requireSides(array, arg);
    return py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(array);
}

py::array twoDimensional(const py::handle& value, const Expected& expected, Arg arg) {
    py::array array = asArray(value, arg);
    requireDtype(array, expected, arg);
    if (array.ndim() != 2) {
        throw py::value_error(prefix(arg) + " must have the shape (rows, cols), not " + shapeText(array));
    }
    return array;
}

template <class T, class Image>
Image copyPlane(const py::array& array, const Expected& expected, Arg arg) {
    const auto dense = contiguous<T>(array, expected, arg);
    Image image;
    image.resizeUninitialised(static_cast<int>(dense.shape(0)), static_cast<int>(dense.shape(1)));
    // The byte count follows the image's own total, so an image that ended up empty gets no copy.
    // The block was left uninitialised above, and this one copy fills all of it.
    if (image.total() > 0) std::memcpy(image.data(), dense.data(), static_cast<size_t>(image.total()) * sizeof(T));
    return image;
}

// Accepts one 3-D array or a sequence of 2-D ones. The planes are first gathered as array handles,
// and their pixels are copied only once the plane count is known to fit an int.
template <class T, class Stack>
Stack copyStack(const py::handle& value, const Expected& expected, Arg arg) {
    std::vector<py::array> planes;
    if (py::isinstance<py::array>(value)) {
        const py::array array = py::reinterpret_borrow<py::array>(value);
        requireDtype(array, expected, arg);
        if (array.ndim() != 3) {
            throw py::value_error(prefix(arg) + " must have the shape (planes, rows, cols), not " +
                                  shapeText(array));
        }
        // Indexing with an integer gives a view of plane k, so no pixels are copied here.
        for (py::ssize_t k = 0; k < array.shape(0); ++k) planes.push_back(array[py::int_(k)]);
    } else if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
        for (const py::handle plane : py::reinterpret_borrow<py::sequence>(value)) {
            planes.push_back(twoDimensional(plane, expected, arg));
        }
    } else {
        throw py::type_error(prefix(arg) + " must be a NumPy array or a sequence of them, not " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    if (planes.size() > static_cast<size_t>(INT_MAX)) throw py::value_error(prefix(arg) + " has too many planes");

    Stack stack;
    // The stack's rows and cols come from plane 0, and no planes give 0 × 0. Each plane assigned
    // below brings its own size, so a caller that needs equal planes can ask
    // planesHaveStackSize().
    const int rows = planes.empty() ? 0 : static_cast<int>(planes[0].shape(0));
    const int cols = planes.empty() ? 0 : static_cast<int>(planes[0].shape(1));
    stack.resize(static_cast<int>(planes.size()), rows, cols);
    for (size_t k = 0; k < planes.size(); ++k) {
        using Plane = std::remove_reference_t<decltype(stack(0))>;
        stack(static_cast<int>(k)) = copyPlane<T, Plane>(planes[k], expected, arg);
    }
    return stack;
}

// The capsule deletes the image when the last array that refers to it goes away. The image must
// come from new and be of exactly this type.
template <class Image>
py::capsule owner(Image* image) {
    return py::capsule(image, [](void* p) { delete static_cast<Image*>(p); });
}

// Hands the image's block to NumPy: the array's base owns the image.
template <class T, class Image>
py::array adopt(Image&& image, std::vector<py::ssize_t> shape) {
    // An empty image has no block to hand over, so a new array of the same shape, such as (0, 5),
    // is returned.
    if (image.total() == 0) return py::array_t<T>(shape);
    // Image deduces to a plain class only for an rvalue, so callers must pass std::move(image).
    // The data pointer is taken from the heap object after the move, since that is the object the
    // capsule keeps alive.
    auto* kept = new Image(std::move(image));
    py::capsule base = owner(kept);
    // Passing a base makes the array refer to the block; without one pybind11 would copy it.
    return py::array_t<T>(shape, reinterpret_cast<T*>(kept->data()), base);
}

// The planes are separate images, so they are copied one after another into a single block. With
// planes of 4 × 5, plane 2 starts at element 40. Each plane must have the stack's rows and cols,
// as that many elements are read from it.
template <class T, class Stack>
py::array stackArray(const Stack& stack) {
    py::array_t<T> result({static_cast<py::ssize_t>(stack.planes()), static_cast<py::ssize_t>(stack.rows()),
                           static_cast<py::ssize_t>(stack.cols())});
    const size_t plane_elements = static_cast<size_t>(stack.rows()) * static_cast<size_t>(stack.cols());
    T* out = result.mutable_data();
    for (int k = 0; k < stack.planes(); ++k) {
        if (plane_elements) std::memcpy(out + k * plane_elements, stack(k).data(), plane_elements * sizeof(T));
    }
    return result;
}

// NaN and the infinities are the floats whose exponent bits are all set.
// Or-ing that test over a block needs no branch, so the loop vectorises
// with one operation carried from step to step, and a block stops the scan
// soon after a bad value.
bool allFinite(const float* values, size_t count) {
    // The eight exponent bits of an IEEE single. Infinity is 0x7f800000 and matches; 1.0f is
    // 0x3f800000, lacks the top exponent bit and does not.
    constexpr uint32_t kExponent = 0x7f800000u;
    constexpr size_t kBlock = 4096;
    for (size_t start = 0; start < count; start += kBlock) {
        // The last block may be short: 5000 values are scanned as 0 to 4095 and 4096 to 4999. A
        // count of zero skips the loop and passes.
        const size_t end = std::min(count, start + kBlock);
        uint32_t bad = 0;
        for (size_t k = start; k < end; ++k) {
            uint32_t bits;
            // memcpy reads the float's bits without breaking the aliasing rules, as a pointer cast
            // would.
            std::memcpy(&bits, values + k, sizeof bits);
            bad |= static_cast<uint32_t>((bits & kExponent) == kExponent);
        }
        if (bad) return false;
    }
    return true;
}

bool allFinite(const std::complex<float>* values, size_t count) {
    // A complex value is its real and imaginary floats, side by side.
    return allFinite(reinterpret_cast<const float*>(values), 2 * count);
}

void nonFinite(Arg arg) { throw py::value_error(prefix(arg) + " holds NaN or infinite values"); }

}  // namespace

void requireFinite(const IMGFLT& image, Arg arg) {
    if (!allFinite(image.data(), static_cast<size_t>(image.total()))) nonFinite(arg);
}

void requireFinite(const IMGCPX& image, Arg arg) {
    if (!allFinite(image.data(), static_cast<size_t>(image.total()))) nonFinite(arg);
}

// Each plane is scanned by its own total, so planes of differing sizes are covered as well.
void requireFinite(const I3DCPX& stack, Arg arg) {
    for (int k = 0; k < stack.planes(); ++k) {
        if (!allFinite(stack(k).data(), static_cast<size_t>(stack(k).total()))) nonFinite(arg);
    }
}

void requireFinite(const FloatPlane& array, Arg arg) {
    if (!allFinite(array.data(), static_cast<size_t>(array.size()))) nonFinite(arg);
}

// Chooses by dtype alone, except that uint8 with three dimensions means colour. The length of the
// third side is not looked at here; toColour insists on 3.
Pixels pixelsOf(const py::handle& value, Arg arg) {
    const py::array array = asArray(value, arg);
    if (hasDtype(array, kUint8)) return array.ndim() == 3 ? Pixels::colour : Pixels::grey;
    if (hasDtype(array, kFloat32)) return Pixels::real;
    if (hasDtype(array, kComplex64)) return Pixels::complex;
    if (hasDtype(array, kInt16)) return Pixels::shorts;
    if (hasDtype(array, kBool)) return Pixels::binary;
    throw py::type_error(prefix(arg) + " must be a uint8, float32, complex64 or bool array, not " +
                         dtypeName(array));
}

IMGGRY toGrey(const py::handle& value, Arg arg) {
    return copyPlane<uint8_t, IMGGRY>(twoDimensional(value, kUint8, arg), kUint8, arg);
}

IMGFLT toFloat(const py::handle& value, Arg arg) {
    return copyPlane<float, IMGFLT>(twoDimensional(value, kFloat32, arg), kFloat32, arg);
}

// Unlike toFloat, this can return the caller's own array, when it is already contiguous, native
// and aligned. The result may then share memory with the argument, and writing to it would change
// the caller's data.
FloatPlane toFloatPlane(const py::handle& value, Arg arg) {
    FloatPlane dense = contiguous<float>(twoDimensional(value, kFloat32, arg), kFloat32, arg);
    if (reinterpret_cast<uintptr_t>(dense.data()) % alignof(float) == 0) return dense;
    // An array over a byte buffer at an odd offset: its floats are copied
    // to an aligned array, as OpenCV reads them as floats.
    FloatPlane aligned({dense.shape(0), dense.shape(1)});
    std::memcpy(aligned.mutable_data(), dense.data(), static_cast<size_t>(dense.size()) * sizeof(float));
    return aligned;
}

IMGCPX toComplex(const py::handle& value, Arg arg) {
    return copyPlane<std::complex<float>, IMGCPX>(twoDimensional(value, kComplex64, arg), kComplex64, arg);
}

IMGCOR toColour(const py::handle& value, Arg arg) {
    const py::array array = asArray(value, arg);
    requireDtype(array, kUint8, arg);
    // The number of dimensions is tested first, because shape(2) exists only with three or more.
    if (array.ndim() != 3 || array.shape(2) != 3) {
        throw py::value_error(prefix(arg) + " must have the shape (rows, cols, 3), not " + shapeText(array));
    }
    const auto dense = contiguous<uint8_t>(array, kUint8, arg);
    IMGCOR image;
    image.resizeUninitialised(static_cast<int>(dense.shape(0)), static_cast<int>(dense.shape(1)));
    if (image.total() > 0) std::memcpy(image.data(), dense.data(), static_cast<size_t>(image.total()) * sizeof(COR));
    return image;
}

IMGBIN toBinary(const py::handle& value, Arg arg) {
    const auto dense = contiguous<bool>(twoDimensional(value, kBool, arg), kBool, arg);
    const int rows = static_cast<int>(dense.shape(0));
    const int cols = static_cast<int>(dense.shape(1));
    // The image starts with all pixels clear, so the loop only has to set bits, and the unused low
    // bits of each row's last word stay clear as IMGBIN requires.
    IMGBIN image(rows, cols);
    const bool* in = dense.data();
    for (int i = 0; i < rows; ++i) {
        uint32_t* words = image.row(i);
        for (int j = 0; j < cols; ++j) {
            // Pixel 37 goes to word 1 (37 >> 5) under the mask 0x80000000 >> 5, which is
            // 0x04000000.
            if (in[static_cast<size_t>(i) * cols + j]) words[j >> 5] |= IMGBIN::mask(j);
        }
    }
    return image;
}

I3DGRY toGreyStack(const py::handle& value, Arg arg) { return copyStack<uint8_t, I3DGRY>(value, kUint8, arg); }

I3DCPX toComplexStack(const py::handle& value, Arg arg) {
    return copyStack<std::complex<float>, I3DCPX>(value, kComplex64, arg);
}

// This overload and the other rvalue ones consume the image: its block passes to the array, so the
// caller must not use its pixels afterwards.
py::array toArray(IMGGRY&& image) {
    const std::vector<py::ssize_t> shape{image.rows(), image.cols()};
    return adopt<uint8_t>(std::move(image), shape);
}

py::array toArray(IMGFLT&& image) {
    const std::vector<py::ssize_t> shape{image.rows(), image.cols()};
    return adopt<float>(std::move(image), shape);
}

py::array toArray(IMGCPX&& image) {
    const std::vector<py::ssize_t> shape{image.rows(), image.cols()};
    return adopt<std::complex<float>>(std::move(image), shape);
}

py::array toArray(IMGSHT&& image) {
    const std::vector<py::ssize_t> shape{image.rows(), image.cols()};
    return adopt<int16_t>(std::move(image), shape);
}

py::array toArray(IMGCOR&& image) {
    // COR is three bytes without padding: the block is a (rows, cols, 3) array.
    const std::vector<py::ssize_t> shape{image.rows(), image.cols(), 3};
    return adopt<uint8_t>(std::move(image), shape);
}

// NumPy keeps a bool in a whole byte, so the packed bits cannot be shared and are unpacked one by
// one, the inverse of toBinary. The image is only read and stays usable.
py::array toArray(const IMGBIN& image) {
    py::array_t<bool> result({static_cast<py::ssize_t>(image.rows()), static_cast<py::ssize_t>(image.cols())});
    bool* out = result.mutable_data();
    for (int i = 0; i < image.rows(); ++i) {
        const uint32_t* words = image.row(i);
        for (int j = 0; j < image.cols(); ++j) {
            out[static_cast<size_t>(i) * image.cols() + j] = (words[j >> 5] & IMGBIN::mask(j)) != 0;
        }
    }
    return result;
}

py::array toArray(const I3DFLT& stack) { return stackArray<float>(stack); }
py::array toArray(const I3DCPX& stack) { return stackArray<std::complex<float>>(stack); }

}  // namespace pyocelo
