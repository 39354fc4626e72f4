// Image files read as what they hold: grey, colour, binary or float pixels,
// judged by the file's type code (TipoImg), or for files only OpenCV reads
// (PNG, TIFF, ...) by whether any pixel's channels differ.
#pragma once

#include <string>

#include "ocelo.h"

namespace cli {

/// Owns an IplImage that the library handed out, released however the
/// holder's scope ends.
class IplHolder {
public:
    explicit IplHolder(IplImage* image) : image_(image) {}
    ~IplHolder() { cvReleaseImage(&image_); }
    IplHolder(const IplHolder&) = delete;
    IplHolder& operator=(const IplHolder&) = delete;
    IplImage* get() const { return image_; }

private:
    IplImage* image_;
};

enum class Kind { Grey, Colour, Binary, Float };

const char* kindName(Kind kind);

/// One file's pixels; only the member of its kind is filled.
struct Picture {
    Kind kind = Kind::Grey;
    int code = 0;  // TipoImg
    IMGGRY grey;
    IMGCOR colour;
    IMGBIN binary;
    IMGFLT values;

    int rows() const;
    int cols() const;
    /// The pixels as colour, for drawing and showing.
    IMGCOR asColour() const;
    /// The pixels as grey (luma for colour, values clamped to 0 ... 255
    /// and rounded for float), as the grey reads give them.
    IMGGRY asGrey() const;
};

/// How readPicture reads a file of TipoImg code `code`: a plain numeric
/// text matrix, the image library's kinds by the code, or for any other file
/// OpenCV's colour read, kept grey when every pixel's channels agree.
enum class ReadRoute { MatrixText, Grey, Colour, Binary, Float, OpenCV };
ReadRoute readRouteOf(const std::string& name, int code);

/// Reads through zkLe; a file that cannot be read is reported by the library
/// (Erro), or by a Failure naming it.
Picture readPicture(const std::string& name);

/// The grey read that the subcommands use (zkLe).
IMGGRY readGrey(const std::string& name);

/// A float operand: a plain numeric text matrix (see matrix_text.h) or any
/// image file zkLe reads as float. `shown` names it in messages. Refuses
/// values that are not finite, naming the file and the position.
IMGFLT readFloat(const std::string& name, const std::string& shown);

/// Refuses (Failure naming `shown` and the position) a NaN or infinity in
/// `image`; with `counted` (the image's size), only where it is not 0.
void requireFinite(const IMGFLT& image, const std::string& shown, const IMGGRY* counted = nullptr);

/// Names whose format keeps float data (zkImp writes them through imp):
/// suffixes beginning with img, txt or mat.
bool keepsFloats(const std::string& suffix);

}  // namespace cli
