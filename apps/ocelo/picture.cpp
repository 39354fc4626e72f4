#include "picture.h"

#include <opencv2/imgcodecs.hpp>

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

void requirePixels(int rows, int cols, const std::string& name) {
    if (rows <= 0 || cols <= 0) throw Failure(whyUnreadable(name) + ": " + name);
}

// A file of OpenCV's own formats: read as colour, kept grey when every
// pixel's channels agree.
void readThroughOpenCV(Picture& picture, const std::string& name) {
    IplHolder loaded(zkLe(name, 1));
    if (!loaded.get()) throw Failure(whyUnreadable(name) + ": " + name);
    zk2IMGCOR(loaded.get(), picture.colour);
    for (int k = 0; k < picture.colour.total(); ++k) {
        const COR& p = picture.colour.data()[k];
        if (p.r != p.g || p.g != p.b) {
            picture.kind = Kind::Colour;
            return;
        }
    }
    picture.kind = Kind::Grey;
    picture.grey = toGrey(picture.colour);
    picture.colour = IMGCOR();
}

// A PNG file's header says it all (OpenCV reports grey with alpha as four
// channels).
bool pngStorage(const std::string& name, Storage& s) {
    std::ifstream in(name, std::ios::binary);
    unsigned char head[26] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (in.gcount() < 26 || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return false;
    }
    const int depth = head[24], colour_type = head[25];
    switch (colour_type) {
        case 0: s.channels = 1; break;
        case 2: s.channels = 3; break;
        case 3: s.channels = 3; break;  // a palette of 8-bit colours
        case 4: s.channels = 2; break;
        case 6: s.channels = 4; break;
        default: return false;
    }
    s.bits = colour_type == 3 ? 8 : depth;
    s.floating = false;
    return true;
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

Storage storageOf(const std::string& name, const Picture& picture) {
    Storage s;
    switch (picture.kind) {
        case Kind::Grey: break;
        case Kind::Colour: s.channels = 3; break;
        case Kind::Binary: s.bits = 1; break;
        case Kind::Float:
            s.bits = 32;
            s.floating = true;
            break;
    }
    if (picture.code != 0) return s;
    if (pngStorage(name, s)) return s;
    // A file only OpenCV reads: its own channels and depth, which the
    // 8-bit colour read does not show.
    const cv::Mat raw = cv::imread(name, cv::IMREAD_UNCHANGED);
    if (raw.empty()) return s;
    s.channels = raw.channels();
    switch (raw.depth()) {
        case CV_8U:
        case CV_8S: s.bits = 8; break;
        case CV_16U:
        case CV_16S: s.bits = 16; break;
        case CV_16F: s.bits = 16; s.floating = true; break;
        case CV_32S: s.bits = 32; break;
        case CV_32F: s.bits = 32; s.floating = true; break;
        case CV_64F: s.bits = 64; s.floating = true; break;
        default: break;
    }
    return s;
}

Picture readPicture(const std::string& name) {
    Picture picture;
    picture.code = TipoImg(name);
    const int code = picture.code;
    if (code == 0 && looksLikeMatrixText(name)) {
        picture.kind = Kind::Float;
        picture.values = readMatrixText(name, name);
    } else if (oneOf(code, {1, 6, 10, 20, 30, 60, 65})) {
        picture.kind = Kind::Grey;
        zkLe(picture.grey, name);
    } else if (oneOf(code, {2, 7, 11, 21, 31, 62, 66})) {
        picture.kind = Kind::Colour;
        zkLe(picture.colour, name);
    } else if (oneOf(code, {4, 5, 61, 64})) {
        picture.kind = Kind::Binary;
        zkLe(picture.binary, name);
    } else if (oneOf(code, {32, 63, 67})) {
        picture.kind = Kind::Float;
        zkLe(picture.values, name);
    } else {
        readThroughOpenCV(picture, name);
    }
    requirePixels(picture.rows(), picture.cols(), name);
    return picture;
}

void writePicture(const Picture& picture, const std::string& name) {
    switch (picture.kind) {
        case Kind::Grey: zkImp(picture.grey, name); break;
        case Kind::Colour: zkImp(picture.colour, name); break;
        case Kind::Binary: zkImp(picture.binary, name); break;
        case Kind::Float: zkImp(picture.values, name); break;
    }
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
    for (int i = 0; i < image.rows(); ++i) {
        for (int j = 0; j < image.cols(); ++j) {
            const float v = image(i, j);
            if (std::isfinite(v)) continue;
            throw Failure(shown + " holds " + (std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf") + " at row " +
                          std::to_string(i) + ", column " + std::to_string(j) + ": only finite values can be used");
        }
    }
    return image;
}

bool keepsFloats(const std::string& suffix) {
    const std::string key = suffix.substr(0, 3);
    return key == "img" || key == "txt" || key == "mat";
}

}  // namespace cli
