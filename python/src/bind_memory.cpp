// The memory limit: ocelo.set_memory_limit and ocelo.get_memory_limit, the
// checks that the other bindings make before copying their arrays, and the
// translation of the library's own refusals into ValueError.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "arrays.h"
#include "bindings.h"
#include "memory_checks.h"

namespace pyocelo {

namespace {

// The sides of an array argument: rank and shape, without copying it.
struct Shape {
    // Rank 0 stands for whatever has no usable shape: an object that is no array, a 0-D array, or
    // one of more than three dimensions.
    int rank = 0;
    // Sides past the rank stay 0.
    long long side[3] = {0, 0, 0};
};

// Reports an unsuitable value by rank 0 and raises nothing. The checks below then return without
// an estimate, so passing them says nothing about whether the argument is valid.
Shape shapeOf(const py::handle& value) {
    Shape shape;
    if (!py::isinstance<py::array>(value)) return shape;
    const auto array = py::reinterpret_borrow<py::array>(value);
    if (array.ndim() < 1 || array.ndim() > 3) return shape;
    shape.rank = static_cast<int>(array.ndim());
    for (int d = 0; d < shape.rank; ++d) shape.side[d] = array.shape(d);
    return shape;
}

// The estimates take int sides, so callers ask this before they narrow them. It is true for rank 0
// as well, so the rank needs its own test.
bool fitsInt(const Shape& shape) {
    for (int d = 0; d < shape.rank; ++d) {
        if (shape.side[d] > INT32_MAX) return false;
    }
    return true;
}

// Compares the dtype's printed name, such as "float32". An array in the other byte order prints
// differently, as in ">f4", and does not match.
bool isDtype(const py::handle& value, const char* name) {
    return py::isinstance<py::array>(value) &&
           py::str(py::reinterpret_borrow<py::array>(value).dtype()).cast<std::string>() == name;
}

// A stack's planes, rows and cols: a (K, H, W) array, or a sequence of 2-D
// arrays (its first one's shape).
bool stackShape(const py::handle& value, long long& planes, long long& rows, long long& cols) {
    // The three results are meant to be read only when this returns true: some failing paths leave
    // them unset, others partly set.
    const Shape shape = shapeOf(value);
    if (shape.rank == 3) {
        planes = shape.side[0], rows = shape.side[1], cols = shape.side[2];
        return fitsInt(shape);
    }
    // An array of rank 1 or 2 is no stack and stops here. A str is a Python sequence too, so it is
    // ruled out by name.
    if (shape.rank != 0 || !py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) return false;
    const auto list = py::reinterpret_borrow<py::sequence>(value);
    planes = static_cast<long long>(list.size());
    // Must come before list[0], which would raise IndexError on an empty sequence.
    if (planes == 0) return false;
    const Shape first = shapeOf(list[0]);
    if (first.rank != 2 || !fitsInt(first)) return false;
    rows = first.side[0], cols = first.side[1];
    // The number of planes is narrowed to int by the callers, like the sides. The shapes of the
    // later arrays are not compared with the first one's here.
    return planes <= INT32_MAX;
}

// The English form of a refusal, from the library's message and its need
// and limit ("... precisa de N MiB, limite L MiB ...").
std::string refusal(const std::string& function, const std::string& noun, const std::string& library) {
    std::string need = "?", limit = "?";
    // The offsets are the lengths of the two markers, 11 and 13. In "precisa de 512 MiB, limite
    // 256 MiB", at is 0 and comma is 14, so need is the 3 characters from 11, "512". The next "
    // MiB" is at 30, so limit is the 3 characters from 27, "256". Text without this form leaves
    // the question marks.
    const size_t at = library.find("precisa de ");
    const size_t comma = library.find(" MiB, limite ", at);
    if (at != std::string::npos && comma != std::string::npos) {
        need = library.substr(at + 11, comma - at - 11);
        const size_t end = library.find(" MiB", comma + 13);
        if (end != std::string::npos) limit = library.substr(comma + 13, end - comma - 13);
    }
    // The library's own message is kept whole in the last parentheses, and an empty function name
    // drops the prefix with its colon.
    return (function.empty() ? "" : function + ": ") + noun + " would need " + need +
           " MiB, more than the memory limit of " + limit + " MiB (ocelo.set_memory_limit) (" + library + ")";
}

// The common way out of the checks: returns when the bytes fit, and raises ValueError under the
// given Python function's name when they do not.
void require(const char* function, const char* noun, const char* operation, uint64_t bytes) {
    // A need equal to the limit passes.
    if (bytes <= zkLimiteMemoria()) return;
    std::string library;
    // The library is asked to make the refusal itself, so that its wording and its numbers can be
    // reused by refusal. Its exception is caught here and goes out as the ValueError below.
    try {
        zkCabeNaMemoria(operation, bytes);
    } catch (const Erro& e) {
        library = e.what();
    }
    if (library.empty()) return;  // the limit changed meanwhile
    throw py::value_error(refusal(function, noun, library));
}

// What each of the library's operations holds, and the Python call that
// reaches it, for refusals made inside the library.
struct Name {
    const char* operation;
    const char* function;
    const char* noun;
};
// The first column is matched exactly, both against the names the checks pass and against those
// cut from the library's messages. An operation that is not listed is still refused, but as "the
// operation" and without a function name.
const Name kNames[] = {
    {"zkConv", "convolve", "the convolution"},
    {"zkConvV", "convolve", "the convolution"},
    {"zkMultConv", "convolve_stack", "the stack"},
    {"zkMultConvV", "convolve_stack", "the stack"},
    {"zkSpomf", "phase_only_filter", "the filtering"},
    {"zkNCC", "ncc", "the cross-correlation"},
    {"zkMultNCC", "mult_ncc", "the stack"},
    {"zkNCCMascara", "ncc", "the cross-correlation"},
    {"zkMultNCCMascara", "mult_ncc", "the stack"},
    {"zkMatchTemplate", "match_template", "the matching"},
    {"zkHouCir", "circles", "the accumulator"},
    {"zkCirculos", "circles", "the search"},
    {"zkCasamentos", "find_matches", "the search"},
    {"zkGradiente", "gradient", "the gradient"},
    {"zkConvGauss", "gaussian", "the smoothing"},
    {"zkCanny", "canny", "the edge map"},
    {"pyrdown", "pyrdown", "the halving"},
    {"piramide", "pyramid", "the pyramid"},
    {"zkLe", "read", "the image"},
};

const Name& nameOf(const std::string& operation) {
    for (const Name& n : kNames) {
        if (operation == n.operation) return n;
    }
    // Static because the function returns a reference, which must outlive the call.
    static const Name other{"", "", "the operation"};
    return other;
}

// For operations reached through the Python function that kNames gives. A check made for another
// caller, such as find_matches or circle_accumulator, passes its own names to the longer form.
void require(const char* operation, uint64_t bytes) {
    const Name& n = nameOf(operation);
    require(n.function, n.noun, operation, bytes);
}

void setLimit(const py::object& nbytes) {
    // None is the one way to send 0 to the library, as the number 0 is refused below.
    if (nbytes.is_none()) {
        zkDefineLimiteMemoria(0);
        return;
    }
    // Python's bool is a subclass of int, so without the second test True would set a limit of one
    // byte.
    if (!py::isinstance<py::int_>(nbytes) || py::isinstance<py::bool_>(nbytes)) {
        throw py::type_error("set_memory_limit: nbytes must be an int or None");
    }
    const py::int_ value = nbytes.cast<py::int_>();
    // Compared as Python ints, which have no bounds: 2**64 gets this message, where the cast to
    // uint64_t at the end would fail on it.
    if (value.cast<py::object>() <= py::int_(0) || value.cast<py::object>() > py::int_(UINT64_MAX)) {
        throw py::value_error("set_memory_limit: nbytes must be positive and below 2**64, not " +
                              py::str(nbytes).cast<std::string>());
    }
    zkDefineLimiteMemoria(value.cast<uint64_t>());
}

}  // namespace

void checkConvolve(const py::handle& a, const py::handle& b, char mode) {
    const Shape sa = shapeOf(a), sb = shapeOf(b);
    // Anything but two matrices passes without an estimate, as in the other checks here.
    if (sa.rank != 2 || sb.rank != 2 || !fitsInt(sa) || !fitsInt(sb)) return;
    // The dtype of the first operand alone tells the estimate whether the data is complex64.
    require("zkConv", zkMemoriaConv(int(sa.side[0]), int(sa.side[1]), int(sb.side[0]), int(sb.side[1]), mode,
                                    isDtype(a, "complex64")));
}

void checkConvolveStack(const py::handle& image, const py::handle& kernels, char mode) {
    const Shape s = shapeOf(image);
    long long planes, rows, cols;
    // The order of the tests matters: planes, rows and cols have no values until stackShape has
    // returned true.
    if (s.rank != 2 || !fitsInt(s) || !stackShape(kernels, planes, rows, cols)) return;
    require("zkMultConv", zkMemoriaMultConv(int(s.side[0]), int(s.side[1]), int(planes), int(rows), int(cols), mode));
}

void checkPhaseOnly(const py::handle& a, const py::handle& b, char mode) {
    const Shape sa = shapeOf(a), sb = shapeOf(b);
    if (sa.rank != 2 || sb.rank != 2 || !fitsInt(sa) || !fitsInt(sb)) return;
    require("zkSpomf", zkMemoriaSpomf(int(sa.side[0]), int(sa.side[1]), int(sb.side[0]), int(sb.side[1]), mode));
}

namespace {

// The estimates of the cross-correlations, each of the operation that the
// call reaches.
const char* nccOperation(bool stacked, NccKind kind) {
    // Selects on kind.exact just as the byte estimates below do, so that a refusal names the
    // operation whose memory was estimated.
    if (stacked) return kind.exact ? "zkMultNCCMascara" : "zkMultNCC";
    return kind.exact ? "zkNCCMascara" : "zkNCC";
}

uint64_t nccBytes(int rows, int cols, int tr, int tc, NccKind kind) {
    return kind.exact ? zkMemoriaNCCMascara(rows, cols, tr, tc, kind.real) : zkMemoriaNCC(rows, cols, tr, tc, kind.real);
}

uint64_t multNccBytes(int rows, int cols, int planes, int tr, int tc, NccKind kind) {
    return kind.exact ? zkMemoriaMultNCCMascara(rows, cols, planes, tr, tc, kind.real)
                      : zkMemoriaMultNCC(rows, cols, planes, tr, tc, kind.real);
}

// The valid positions' result, held beside the full one while it is cut.
uint64_t validBytes(long long rows, long long cols, long long tr, long long tc, NccKind kind, uint64_t element) {
    // A template larger than the image has no valid position. Returning 0 here keeps the
    // differences below from going negative and turning into huge unsigned numbers.
    if (!kind.valid || tr > rows || tc > cols) return 0;
    // For a 100 x 80 image and an 11 x 9 template this is 90 x 72 = 6480 positions, or 25920 bytes
    // at 4 bytes each.
    return uint64_t(rows - tr + 1) * uint64_t(cols - tc + 1) * element;
}

}  // namespace

void checkNcc(const py::handle& image, const py::handle& templ, NccKind kind) {
    const Shape si = shapeOf(image), st = shapeOf(templ);
    if (si.rank != 2 || st.rank != 2 || !fitsInt(si) || !fitsInt(st)) return;
    const int rows = int(si.side[0]), cols = int(si.side[1]), tr = int(st.side[0]), tc = int(st.side[1]);
    // The two amounts are added because the valid part is cut while the full map still exists; its
    // elements are floats of 4 bytes.
    require(nccOperation(false, kind), nccBytes(rows, cols, tr, tc, kind) + validBytes(rows, cols, tr, tc, kind, 4));
}

void checkMultNcc(const py::handle& image, const py::handle& templates, NccKind kind) {
    const Shape s = shapeOf(image);
    long long planes, tr, tc;
    if (s.rank != 2 || !fitsInt(s) || !stackShape(templates, planes, tr, tc)) return;
    const int rows = int(s.side[0]), cols = int(s.side[1]);
    // The best scores (float) and their template numbers (int16).
    require(nccOperation(true, kind), multNccBytes(rows, cols, int(planes), int(tr), int(tc), kind) +
                                          validBytes(rows, cols, tr, tc, kind, 4 + 2));
}

// Checks the two stages of the call one after the other, the scoring and then the search, each
// against the whole limit. The first stage that does not fit is the one named.
void checkFindMatches(const py::handle& image, const py::handle& templates, int top, NccKind kind) {
    const Shape s = shapeOf(image), t = shapeOf(templates);
    if (s.rank != 2 || !fitsInt(s)) return;
    const int rows = int(s.side[0]), cols = int(s.side[1]);
    // A 2-D template counts as one plane; stackShape replaces all three values for a stack.
    long long planes = 1, tr = 0, tc = 0;
    if (t.rank == 2 && fitsInt(t)) {
        tr = t.side[0], tc = t.side[1];
    } else if (!stackShape(templates, planes, tr, tc)) {
        return;
    }
    // The score map is kept while its matches are found.
    const bool single = planes == 1;
    // A stack of one plane counts as single too, as the search itself scores it with zkNCC or
    // zkNCCMascara. For a 1000 x 1000 image the map adds 4000000 bytes.
    const uint64_t scores = single ? uint64_t(rows) * uint64_t(cols) * 4 : 0;
    // Names find_matches outright, since kNames would report the same operation as ncc or
    // mult_ncc.
    require("find_matches", "the cross-correlation", nccOperation(!single, kind),
            single ? nccBytes(rows, cols, int(tr), int(tc), kind)
                   : multNccBytes(rows, cols, int(planes), int(tr), int(tc), kind));
    // The template's sides and top enter this estimate along with the image's size.
    require("find_matches", "the search", "zkCasamentos",
            scores + zkMemoriaCasamentos(rows, cols, int(tr), int(tc), top));
}

void checkMatchTemplate(const py::handle& image, const py::handle& templ) {
    const Shape si = shapeOf(image), st = shapeOf(templ);
    if (si.rank != 2 || st.rank != 2 || !fitsInt(si) || !fitsInt(st)) return;
    // The image's dtype alone picks the float32 estimate; the template's is not looked at.
    require("zkMatchTemplate", zkMemoriaMatchTemplate(int(si.side[0]), int(si.side[1]), int(st.side[0]),
                                                      int(st.side[1]), isDtype(image, "float32")));
}

void checkGradient(const py::handle& image) {
    const Shape s = shapeOf(image);
    if (s.rank == 2 && fitsInt(s)) require("zkGradiente", zkMemoriaGradiente(int(s.side[0]), int(s.side[1])));
}

// Sigma is handed to the estimate as it came, with no check of its range here.
void checkGaussian(const py::handle& image, double sigma) {
    const Shape s = shapeOf(image);
    if (s.rank == 2 && fitsInt(s))
        require("zkConvGauss",
                zkMemoriaConvGauss(int(s.side[0]), int(s.side[1]), sigma, isDtype(image, "float32")));
}

// The function's name is a parameter because circles makes this check as well and must be refused
// under its own name.
void checkCanny(const py::handle& image, const char* function) {
    const Shape s = shapeOf(image);
    if (s.rank == 2 && fitsInt(s)) require(function, "the edge map", "zkCanny", zkMemoriaCanny(int(s.side[0]), int(s.side[1])));
}

void checkPyrdown(const py::handle& image) {
    const Shape s = shapeOf(image);
    // Here a 3-D array is rows, cols and channels, unlike the stacks above, whose first side
    // counts the planes. The estimate is told only that there is a third side, not its length.
    if ((s.rank == 2 || s.rank == 3) && fitsInt(s))
        require("pyrdown", zkMemoriaPyrdown(int(s.side[0]), int(s.side[1]), s.rank == 3));
}

void checkPyramid(const py::handle& image) {
    const Shape s = shapeOf(image);
    // Reads the sides as checkPyrdown does, with the channels last.
    if ((s.rank == 2 || s.rank == 3) && fitsInt(s))
        require("piramide", zkMemoriaPiramide(int(s.side[0]), int(s.side[1]), s.rank == 3));
}

void checkCircleAccumulator(const py::handle& image, const py::handle& mask, int rmin, int rmax, int step) {
    const Shape s = shapeOf(image), m = shapeOf(mask);
    // The mask's sides are not tested with fitsInt because they are not narrowed: the mask matters
    // through its count alone.
    if (s.rank != 2 || m.rank != 2 || !fitsInt(s)) return;
    // The set pixels among the first rows x cols, which are the ones that vote.
    const py::object slice = py::reinterpret_borrow<py::object>(mask)[py::make_tuple(
        py::slice(0, static_cast<py::ssize_t>(s.side[0]), 1), py::slice(0, static_cast<py::ssize_t>(s.side[1]), 1))];
    // The slice is a view, so counting copies no pixels, and its ends stop at the mask's own edges
    // when the mask is smaller than the image.
    const int64_t edges = py::module_::import("numpy").attr("count_nonzero")(slice).cast<int64_t>();
    require("circle_accumulator", "the accumulator", "zkHouCir",
            zkMemoriaHouCir(int(s.side[0]), int(s.side[1]), rmin, rmax, step, edges));
}

void checkRead(const std::string& name, const std::string& kind) {
    // Any kind other than the three named is estimated as grey.
    const char target = kind == "colour" ? 'c' : kind == "binary" ? 'b' : kind == "float" ? 'f' : 'g';
    CABECALHO header;
    // A header that cannot be read ends the check quietly, as there is no size to estimate from.
    if (!zkLeCabecalho(name, header)) return;
    // The estimate rests on the header, so an image too large for the limit is refused before its
    // pixels are read.
    require("read", "the image", "zkLe", zkMemoriaLe(header, target));
}

// Importing the module must run this once: besides the two functions it installs the translator,
// which serves the refusals raised inside the library by the other bindings.
void bindMemory(py::module_& m) {
    m.def("set_memory_limit", &setLimit, py::arg("nbytes") = py::none(),
          "The compiled form of ocelo.set_memory_limit, which documents it.");

    m.def("get_memory_limit", [] { return zkLimiteMemoria(); },
          "The compiled form of ocelo.get_memory_limit, which documents it.");

    // After the module's own translator, so that it is tried first: the
    // library's refusals of memory become ValueError, the rest goes on.
    py::register_exception_translator([](std::exception_ptr thrown) {
        // An exception that leaves this block, whether another type or an Erro thrown again, is
        // passed by pybind11 to the translator registered before this one.
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Erro& e) {
            const std::string message = e.what();
            const size_t colon = message.find(": memoria insuficiente: ");
            // Both marks are needed: the text about memory and "Erro " at the very start, since
            // the operation's name is cut from between them.
            if (colon == std::string::npos || message.rfind("Erro ", 0) != 0) throw;
            // In "Erro zkNCC: memoria insuficiente: ..." the colon is at 10, so the 5 characters
            // from 5 give "zkNCC", which nameOf turns into ncc.
            const Name& n = nameOf(message.substr(5, colon - 5));
            PyErr_SetString(PyExc_ValueError, refusal(n.function, n.noun, message).c_str());
        }
    });
}

}  // namespace pyocelo
