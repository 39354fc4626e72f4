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
    const py::object text = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(text)) throw py::type_error(std::string(function) + ": path must be a str path");
    std::string name = text.cast<std::string>();
    if (name.find('\0') != std::string::npos) {
        throw py::value_error(std::string(function) + ": path must not hold a NUL character, not " +
                              std::string(py::repr(text)));
    }
    return name;
}

template <class Image>
Image readInto(const std::string& name) {
    Image image;
    py::gil_scoped_release unlocked;
    zkLe(image, name);
    return image;
}

py::array read(const py::handle& path, const std::string& kind) {
    const std::string name = pathText(path, "read");
    checkRead(name, kind);
    if (kind == "grey") return toArray(readInto<IMGGRY>(name));
    if (kind == "colour") return toArray(readInto<IMGCOR>(name));
    if (kind == "float") return toArray(readInto<IMGFLT>(name));
    if (kind == "binary") return toArray(readInto<IMGBIN>(name));
    throw py::value_error("read: kind must be \"grey\", \"colour\", \"binary\" or \"float\", not \"" + kind + "\"");
}

template <class Image>
void writeFrom(const Image& image, const std::string& name) {
    py::gil_scoped_release unlocked;
    zkImp(image, name);
}

void write(const py::handle& path, const py::handle& image) {
    const std::string name = pathText(path, "write");
    const Arg arg{"write", "image"};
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
          R"(Reads an image file through OpenCV or the image library, whichever reads it.

kind: "grey" gives uint8 (rows, cols); "colour" uint8 (rows, cols, 3) in red,
green, blue order; "float" float32 (rows, cols), the stored values for the
library's img, txt and mat files; "binary" bool (rows, cols), the file's bits
for binary files, else grey values of 128 or more.
Raises ValueError for a path holding a NUL character or a kind not listed,
and, before decoding, for a file whose header claims more than
ocelo.set_memory_limit allows; TypeError for a path that is not a str path;
ocelo.Error with the library's message, ending with the file's name, for a
file that neither reader can read.)");

    m.def("write", &write, py::arg("path"), py::arg("image"),
          R"(Writes an image file; the name's suffix chooses the format and the writer.

image: uint8 (rows, cols) grey, uint8 (rows, cols, 3) colour (red, green,
blue), float32 (rows, cols), or bool (rows, cols). The library's own suffixes
(tga, txt, mat, img, jpg, pgm/ppm, and bmp/pbm for binary images) go to the
image library, float data kept exactly in img, txt and mat; any other suffix
goes to OpenCV (float data as grey, rounded and saturated). The name "tela"
shows the image in a window instead and waits for a key.
Raises ValueError for a path holding a NUL character, TypeError for a path
that is not a str path or an image of another dtype, and ocelo.Error for a
file that cannot be written.)");
}

}  // namespace pyocelo
