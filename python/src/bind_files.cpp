// Reading and writing image files.
#include <string>
#include <utility>

#include "arrays.h"
#include "bindings.h"
#include "memory_checks.h"

namespace pyocelo {

namespace {

// The file's name. The library takes names as C strings, which end at a
// NUL: "evil.png\0.img" would silently name evil.png.
std::string pathText(const py::handle& path, const char* function) {
    // fspath accepts str, bytes and path objects such as pathlib.Path, and raises TypeError for
    // the rest. It may return bytes, which the next test refuses.
    const py::object text = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(text)) throw py::type_error(std::string(function) + ": path must be a str path");
    std::string name = text.cast<std::string>();
    if (name.find('\0') != std::string::npos) {
        // repr shows the NUL as \x00. A raw one would cut the message short, since exception text
        // is passed on as a C string.
        throw py::value_error(std::string(function) + ": path must not hold a NUL character, not " +
                              std::string(py::repr(text)));
    }
    return name;
}

// The Image type selects the zkLe overload, and so how the file is read. Nothing here touches
// Python, so the GIL is released until the function returns; the caller's toArray then runs with
// it held.
template <class Image>
Image readInto(const std::string& name) {
    Image image;
    py::gil_scoped_release unlocked;
    zkLe(image, name);
    return image;
}

// A kind that matches none of the four names falls through to the ValueError at the end. Names
// match exactly, so "Grey" is not "grey".
py::array read(const py::handle& path, const std::string& kind) {
    const std::string name = pathText(path, "read");
    checkRead(name, kind);
    if (kind == "grey") return toArray(readInto<IMGGRY>(name));
    if (kind == "colour") return toArray(readInto<IMGCOR>(name));
    if (kind == "float") return toArray(readInto<IMGFLT>(name));
    if (kind == "binary") return toArray(readInto<IMGBIN>(name));
    throw py::value_error("read: kind must be \"grey\", \"colour\", \"binary\" or \"float\", not \"" + kind + "\"");
}

// The caller converts the array while evaluating the argument, thus before the GIL is released
// here.
template <class Image>
void writeFrom(const Image& image, const std::string& name) {
    py::gil_scoped_release unlocked;
    zkImp(image, name);
}

void write(const py::handle& path, const py::handle& image) {
    const std::string name = pathText(path, "write");
    const Arg arg{"write", "image"};
    // The array's dtype alone picks the image class; there is no kind argument as in read. Complex
    // and shorts images leave the switch and reach the TypeError below.
    switch (pixelsOf(image, arg)) {
        case Pixels::grey: return writeFrom(toGrey(image, arg), name);
        case Pixels::colour: return writeFrom(toColour(image, arg), name);
        case Pixels::real: return writeFrom(toFloat(image, arg), name);
        case Pixels::binary: return writeFrom(toBinary(image, arg), name);
        case Pixels::complex:
        case Pixels::shorts: break;
    }
    throw py::type_error("write: image must be a uint8, float32 or bool array");
}

}  // namespace

void bindFiles(py::module_& m) {
    m.def("read", &read, py::arg("path"), py::arg("kind") = "grey",
          "The compiled form of ocelo.read, which documents it.");

    m.def("write", &write, py::arg("path"), py::arg("image"),
          "The compiled form of ocelo.write, which documents it.");
}

}  // namespace pyocelo
