// The operands of the cross-correlation calls (ncc, mult_ncc and
// find_matches): the dtypes they take and the path those choose, the mask
// argument, the checks made on shapes alone (before anything is copied),
// the conversions to the float path's images and the cut of the "valid"
// positions out of a result of the image's size.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <string>
#include <vector>

#include "arrays.h"

namespace pyocelo {

/// Two uint8 operands (image and template, or image and every plane) take
/// the 8-bit path; any other mix of the accepted dtypes the float path.
enum class Path { grey, real };

/// The arrays of one call, as given (no copy), with their shapes checked.
struct Operands {
    Path path = Path::grey;
    py::array image;                // (rows, cols)
    std::vector<py::array> planes;  // one for a single template
    bool stacked = false;           // templates given as a stack or a sequence
};

/// The image and the template (or, with `stacked`, the (K, Tr, Tc) stack or
/// sequence of 2-D arrays), each a 2-D array of uint8, uint16, int16,
/// float32, float64 or bool. TypeError for another dtype and for a 3-D
/// array where a 2-D one belongs (a colour image), ValueError for another
/// rank, naming the call and the argument.
Operands operandsOf(const py::handle& image, const py::handle& templates, bool stacked, const char* function);

/// ValueError when a plane is larger than the image on either side. Empty
/// operands are left to the library, which reports them.
void requireTemplatesFit(const Operands& operands, const char* function);

/// What `mask` asks for: nothing (None or False), the template's zeros left
/// out of its mean and norm (True), or the exact rule, an array of the
/// template's shape whose nonzero elements select the pixels counted.
enum class MaskRule { none, zeros, exact };

struct Mask {
    MaskRule rule = MaskRule::none;
    py::array array;  // the exact rule's
};

/// TypeError for anything but None, a bool or an array of an accepted
/// dtype; ValueError for an array of another shape than the templates'.
Mask maskOf(const py::handle& mask, const Operands& operands, const char* function);

/// "same" (false) or "valid" (true); ValueError for any other mode.
bool validMode(const std::string& mode, const char* function);

/// The float path's operands: every dtype converted to float32 (uint16 and
/// int16 exactly, bool as 0 and 1, float64 rounded to nearest). ValueError
/// for NaN or infinities, and for float64 values beyond float32's range.
IMGFLT realImage(const py::array& array, Arg arg);
I3DFLT realStack(const std::vector<py::array>& planes, Arg arg);

/// The exact rule's mask: 1 where the array is nonzero, else 0. ValueError
/// for NaN or infinities in it.
IMGGRY maskImage(const py::array& array, Arg arg);

/// The positions where a Tr x Tc template lies wholly inside the image, cut
/// out of a result of the image's size: (Ir - Tr + 1) x (Ic - Tc + 1), its
/// element (0, 0) the template's top-left corner at the image's (0, 0),
/// that is the result's element ((Tr - 1) / 2, (Tc - 1) / 2).
template <class Image>
Image validPart(const Image& same, int template_rows, int template_cols) {
    const int rows = same.rows() - template_rows + 1;
    const int cols = same.cols() - template_cols + 1;
    Image part;
    if (rows <= 0 || cols <= 0) return part;
    part.resizeUninitialised(rows, cols);
    const int top = (template_rows - 1) / 2;
    const int left = (template_cols - 1) / 2;
    for (int i = 0; i < rows; ++i) {
        std::memcpy(part.row(i), same.row(i + top) + left, static_cast<size_t>(cols) * sizeof(*part.row(i)));
    }
    return part;
}

}  // namespace pyocelo
