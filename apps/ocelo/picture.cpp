/*
 * Reads image files into a Picture whose kind says which of its four pixel members is filled, and
 * answers questions of size and conversion by switching on that kind. readPicture gets the file's
 * code from TipoImg, readRouteOf turns name and code into a route, and the route settles both the
 * kind and the zkLe overload. Files on the OpenCV route are loaded as colour and turned grey
 * afterwards if no pixel's channels differ. Float operands go through readFloat, which also
 * refuses values that are not finite.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "args.h"
#include "draw.h"
#include "matrix_text.h"
#include "messages.h"

namespace cli {

namespace {

bool oneOf(int code, std::initializer_list<int> codes) {
    for (int c : codes) {
        if (c == code) return true;
    }
    return false;
}

// Runs after a read, so that an image left without rows or columns ends in a Failure here rather
// than reaching code that expects pixels.
void requirePixels(int rows, int cols, const std::string& name) {
    if (rows <= 0 || cols <= 0) throw Failure(whyUnreadable(name) + ": " + name);
}

// A file of OpenCV's own formats: read as colour, kept grey when every
// pixel's channels agree.
void readThroughOpenCV(Picture& picture, const std::string& name) {
    IplHolder loaded(zkLe(name, 1));
    if (!loaded.get()) throw Failure(whyUnreadable(name) + ": " + name);
    zk2IMGCOR(loaded.get(), picture.colour);
    // One pixel is enough to settle it: (7, 7, 8) fails on g != b, and the picture stays colour
    // without looking further.
    for (int k = 0; k < picture.colour.total(); ++k) {
        const COR& p = picture.colour.data()[k];
        if (p.r != p.g || p.g != p.b) {
            picture.kind = Kind::Colour;
            return;
        }
    }
    // The kind and the pixels must change together, since rows(), cols() and the conversions look
    // at nothing but the member that kind selects.
    picture.kind = Kind::Grey;
    picture.grey = toGrey(picture.colour);
    picture.colour = IMGCOR();
}

}  // namespace

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Grey: return "grey";
        case Kind::Colour: return "colour";
        case Kind::Binary: return "binary";
        case Kind::Float: return "float";
    }
    return "?";
}

int Picture::rows() const {
    switch (kind) {
        case Kind::Grey: return grey.rows();
        case Kind::Colour: return colour.rows();
        case Kind::Binary: return binary.rows();
        case Kind::Float: return values.rows();
    }
    return 0;
}

int Picture::cols() const {
    switch (kind) {
        case Kind::Grey: return grey.cols();
        case Kind::Colour: return colour.cols();
        case Kind::Binary: return binary.cols();
        case Kind::Float: return values.cols();
    }
    return 0;
}

// Binary and float pixels pass through IMGGRY first, so a float picture has lost its fractions by
// the time it is colour.
IMGCOR Picture::asColour() const {
    switch (kind) {
        case Kind::Grey: return toColour(grey);
        case Kind::Colour: return colour;
        case Kind::Binary: return toColour(IMGGRY(binary));
        case Kind::Float: return toColour(IMGGRY(values));
    }
    return IMGCOR();
}

IMGGRY Picture::asGrey() const {
    switch (kind) {
        case Kind::Grey: return grey;
        case Kind::Colour: return toGrey(colour);
        case Kind::Binary: return IMGGRY(binary);
        case Kind::Float: return IMGGRY(values);
    }
    return IMGGRY();
}

// The first match wins, and the text test is tried for code 0 alone. A code in none of the lists
// goes to OpenCV: 10 gives Grey, 12 gives OpenCV.
ReadRoute readRouteOf(const std::string& name, int code) {
    if (code == 0 && looksLikeMatrixText(name)) return ReadRoute::MatrixText;
    if (oneOf(code, {1, 6, 10, 20, 30, 60, 65})) return ReadRoute::Grey;
    if (oneOf(code, {2, 7, 11, 21, 31, 62, 66})) return ReadRoute::Colour;
    if (oneOf(code, {4, 5, 61, 64})) return ReadRoute::Binary;
    if (oneOf(code, {32, 63, 67})) return ReadRoute::Float;
    return ReadRoute::OpenCV;
}

Picture readPicture(const std::string& name) {
    Picture picture;
    picture.code = TipoImg(name);
    switch (readRouteOf(name, picture.code)) {
        case ReadRoute::MatrixText:
            picture.kind = Kind::Float;
            picture.values = readMatrixText(name, name);
            break;
        case ReadRoute::Grey:
            picture.kind = Kind::Grey;
            zkLe(picture.grey, name);
            break;
        case ReadRoute::Colour:
            picture.kind = Kind::Colour;
            zkLe(picture.colour, name);
            break;
        case ReadRoute::Binary:
            picture.kind = Kind::Binary;
            zkLe(picture.binary, name);
            break;
        case ReadRoute::Float:
            picture.kind = Kind::Float;
            zkLe(picture.values, name);
            break;
        case ReadRoute::OpenCV: readThroughOpenCV(picture, name); break;
    }
    // Has to follow the switch: until kind is set and its member filled, rows() and cols() would
    // report on the wrong image.
    requirePixels(picture.rows(), picture.cols(), name);
    return picture;
}

IMGGRY readGrey(const std::string& name) {
    IMGGRY image;
    zkLe(image, name);
    requirePixels(image.rows(), image.cols(), name);
    return image;
}

IMGFLT readFloat(const std::string& name, const std::string& shown) {
    IMGFLT image;
    if (looksLikeMatrixText(name)) {
        image = readMatrixText(name, shown);
    } else {
        zkLe(image, name);
        requirePixels(image.rows(), image.cols(), shown);
    }
    requireFinite(image, shown);
    return image;
}

void requireFinite(const IMGFLT& image, const std::string& shown, const IMGGRY* counted) {
    for (int i = 0; i < image.rows(); ++i) {
        for (int j = 0; j < image.cols(); ++j) {
            const float v = image(i, j);
            // `counted` is indexed with the same i and j and its size is not checked here, so the
            // caller must pass one that covers the image.
            if (std::isfinite(v) || (counted && (*counted)(i, j) == 0)) continue;
            // NaN is tested first because it compares false with everything and would otherwise be
            // reported as -inf.
            throw Failure(shown + " holds " + (std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf") + " at row " +
                          std::to_string(i) + ", column " + std::to_string(j) + ": only finite values can be used");
        }
    }
}

// The comparison is case-sensitive and stops at three characters: "img32" passes, "IMG" and "im"
// do not. An empty suffix gives false.
bool keepsFloats(const std::string& suffix) {
    const std::string key = suffix.substr(0, 3);
    return key == "img" || key == "txt" || key == "mat";
}

}  // namespace cli
