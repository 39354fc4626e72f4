#include "write_memory.h"

#include <cctype>
#include <initializer_list>

#include "input_claim.h"
#include "streams.h"
#include "work_plan.h"

namespace cli {

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool oneOf(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        if (key == k) return true;
    }
    return false;
}

// The image library's encoders, by the whole suffix: the image converted to
// the kind the format stores, then the file's bytes (reserved whole, but
// text, which grows by doubling: up to three times its length while the
// last room is taken).
uint64_t libraryEncoderBytes(Kind kind, int64_t rows, int64_t cols, const std::string& suffix) {
    const uint64_t r = count(rows), c = count(cols), pixels = product({r, c});
    Kind stored = kind;
    uint64_t file = 0;
    if (suffix == "pgm") {
        stored = Kind::Grey;
        file = pixels;
    } else if (suffix == "ppm") {
        stored = Kind::Colour;
        file = product({pixels, 3});
    } else if (suffix == "pbm") {
        stored = Kind::Binary;
        file = product({r, (c + 7) / 8});
    } else if (suffix == "bmp") {
        if (kind == Kind::Float) stored = Kind::Grey;
        const uint64_t row = stored == Kind::Binary ? (c + 7) / 8 : product({c, stored == Kind::Colour ? 3u : 1u});
        file = sum({product({r, (row + 3) / 4 * 4}), 1024});
    } else if (suffix == "tga" || suffix == "jpg") {
        if (kind != Kind::Colour) stored = Kind::Grey;
        file = imageBytes(stored, rows, cols);
        // A JPEG file may come out longer than its pixels.
        if (suffix == "jpg") file = sum({file, file / 2});
    } else if (suffix == "mat") {
        file = product({pixels, kind == Kind::Colour || kind == Kind::Float ? 4u : 1u});
    } else if (suffix == "txt") {
        const uint64_t characters = kind == Kind::Binary ? 2 : kind == Kind::Grey ? 4 : kind == Kind::Colour ? 12 : 16;
        file = product({pixels, characters, 3});
    } else if (suffix == "img") {
        if (kind == Kind::Binary) stored = Kind::Grey;
        file = imageBytes(stored, rows, cols);
    } else {
        return 0;  // refused before anything is made
    }
    return sum({stored == kind ? 0 : imageBytes(stored, rows, cols), file});
}

// OpenCV's encoders: the IplImage copy (rows padded to 4 bytes), a copy
// without the padding where there is any, and the encoded file, in a vector
// that grows by doubling (PNG, TIFF, WebP, ...) or reserved by the library's
// own encoders of the formats that OpenCV writes only to named files.
uint64_t openCvEncoderBytes(int channels, int64_t rows, int64_t cols, const std::string& suffix) {
    const uint64_t r = count(rows), row = product({count(cols), static_cast<uint64_t>(channels)});
    const uint64_t raw = product({r, row});
    const uint64_t padded = product({r, (row + 3) / 4 * 4});
    const uint64_t unpadded = row % 4 == 0 ? 0 : raw;
    const std::string s = lowered(suffix);
    uint64_t file = product({raw, 2});
    if (s == "pfm") file = product({raw, 4});
    if (s == "sr" || s == "ras") file = raw;
    if (s == "hdr" || s == "pic") file = sum({product({raw, channels == 1 ? 3u : 1u}), product({r, count(cols), 4})});
    if (s == "jp2") file = product({raw, 5});
    if (s == "exr") file = 0;  // refused for 8-bit pixels
    return sum({padded, unpadded, file});
}

// zkImp of an image of `kind`: the image library's formats by the suffix's
// first three letters, OpenCV's for the others (float and binary images
// through grey).
uint64_t zkImpBytes(Kind kind, int64_t rows, int64_t cols, const std::string& name, const std::string& suffix) {
    if (name == "tela") return 0;
    const std::string key = suffix.substr(0, 3);
    const uint64_t grey = imageBytes(Kind::Grey, rows, cols);
    const auto library = [&] { return libraryEncoderBytes(kind, rows, cols, suffix); };
    switch (kind) {
        case Kind::Binary:
            if (oneOf(key, {"bmp", "pbm", "txt", "mat"})) return library();
            return sum({grey, zkImpBytes(Kind::Grey, rows, cols, name, suffix)});
        case Kind::Grey:
            if (oneOf(key, {"tga", "txt", "mat", "img", "jpg", "pgm"})) return library();
            return openCvEncoderBytes(1, rows, cols, suffix);
        case Kind::Colour:
            if (oneOf(key, {"tga", "txt", "mat", "img", "jpg", "ppm"})) return library();
            return openCvEncoderBytes(3, rows, cols, suffix);
        case Kind::Float:
            if (oneOf(key, {"tga", "txt", "mat", "img", "jpg", "pgm"})) return library();
            return sum({grey, openCvEncoderBytes(1, rows, cols, suffix)});
    }
    return 0;
}

}  // namespace

uint64_t imageWriteBytes(Kind kind, int64_t rows, int64_t cols, const std::string& name, const PictureOutput& how) {
    const std::string suffix = outputSuffix(name, how.format);
    const uint64_t grey = imageBytes(Kind::Grey, rows, cols);
    if (isBitmapSuffix(suffix) && kind != Kind::Binary) {
        // Through the threshold of the grey pixels (luma for colour).
        const uint64_t to_grey = kind == Kind::Grey ? 0 : grey;
        return sum({to_grey, imageBytes(Kind::Binary, rows, cols), zkImpBytes(Kind::Binary, rows, cols, name, suffix)});
    }
    return zkImpBytes(kind, rows, cols, name, suffix);
}

uint64_t valuesWriteBytes(int64_t rows, int64_t cols, const std::string& name, const PictureOutput& how) {
    if (keepsFloats(outputSuffix(name, how.format))) {
        return zkImpBytes(Kind::Float, rows, cols, name, outputSuffix(name, how.format));
    }
    return sum({imageBytes(Kind::Grey, rows, cols), imageWriteBytes(Kind::Grey, rows, cols, name, how)});
}

}  // namespace cli
