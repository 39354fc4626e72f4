/*
 * Writes pictures and float maps to named outputs, choosing the pixel form from the output's
 * suffix. The options are read once into a small struct, which the early check and the writers
 * share, so a run can be refused before it computes anything. Grey and colour writers repeat the
 * threshold check themselves and then hand writeOutput a callback that saves to the path it is
 * given.
 */
#include "image_output.h"

#include <cctype>

#include "draw.h"
#include "streams.h"

namespace cli {

PictureOutput pictureOutputOf(const Args& args) {
    PictureOutput how;
    how.format = args.text("--format", "");
    // Letting through letters and digits alone keeps dots and path separators out of the suffix;
    // an empty format passes.
    for (char c : how.format) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            throw UsageError("--format takes a suffix such as png or pgm, not '" + how.format + "'");
        }
    }
    if (args.has("--threshold")) how.threshold = toInteger(args.text("--threshold"), "--threshold", 0, 255);
    return how;
}

bool isBitmapSuffix(const std::string& suffix) {
    // The suffix must come without its dot: "PBM" matches, but ".pbm" would be cut to ".pb" and
    // fail.
    std::string key = suffix.substr(0, 3);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key == "pbm";
}

void requireThreshold(const std::string& name, const PictureOutput& how) {
    if (how.threshold >= 0 || !isBitmapSuffix(outputSuffix(name, how.format))) return;
    throw UsageError(shownName(name == "-" ? "(stdout)" : name) +
                     ": a .pbm file holds only black and white; give --threshold N to set the pixels above N "
                     "(0 ... 255) white, or write a .pgm or .png");
}

void checkPictures(const std::vector<PlannedOutput>& outputs, const PictureOutput& how, bool binary_pixels) {
    for (const PlannedOutput& o : outputs) {
        if (isStandardStream(o.name) && how.format.empty()) {
            throw UsageError("writing to standard output (-) needs --format SUFFIX (png, pgm, img, ...)");
        }
        // Binary pixels need no threshold, but they still need a format for standard output, so
        // that test comes first.
        if (!binary_pixels) requireThreshold(o.name, how);
    }
}

IMGBIN thresholded(const IMGGRY& grey, int threshold) {
    IMGBIN binary(grey.rows(), grey.cols());
    for (int i = 0; i < grey.rows(); ++i)
        for (int j = 0; j < grey.cols(); ++j) binary.set(i, j, grey(i, j) > threshold);
    // Strictly above: threshold 0 turns every non-zero pixel white, and 255 turns none white.
    return binary;
}

void writeImage(const IMGGRY& image, const std::string& name, const PictureOutput& how) {
    requireThreshold(name, how);
    writeOutput(name, how.format, [&](const std::string& path) {
        // The suffix is taken from the requested name and format, not from `path`, so the choice
        // agrees with the check above.
        if (isBitmapSuffix(outputSuffix(name, how.format))) {
            zkImp(thresholded(image, how.threshold), path);
        } else {
            zkImp(image, path);
        }
    });
}

void writeImage(const IMGCOR& image, const std::string& name, const PictureOutput& how) {
    requireThreshold(name, how);
    writeOutput(name, how.format, [&](const std::string& path) {
        if (isBitmapSuffix(outputSuffix(name, how.format))) {
            zkImp(thresholded(toGrey(image), how.threshold), path);
        } else {
            zkImp(image, path);
        }
    });
}

void writeImage(const IMGBIN& image, const std::string& name, const PictureOutput& how) {
    writeOutput(name, how.format, [&](const std::string& path) { zkImp(image, path); });
}

void writeImage(const Picture& picture, const std::string& name, const PictureOutput& how) {
    switch (picture.kind) {
        case Kind::Grey: writeImage(picture.grey, name, how); break;
        case Kind::Colour: writeImage(picture.colour, name, how); break;
        case Kind::Binary: writeImage(picture.binary, name, how); break;
        case Kind::Float:
            if (isBitmapSuffix(outputSuffix(name, how.format))) {
                // Goes through the grey overload so that the threshold rule applies to float
                // pictures as well.
                writeImage(IMGGRY(picture.values), name, how);
            } else {
                writeOutput(name, how.format, [&](const std::string& path) { zkImp(picture.values, path); });
            }
            break;
    }
}

void writeValues(const IMGFLT& values, const std::string& name, const PictureOutput& how) {
    if (keepsFloats(outputSuffix(name, how.format))) {
        writeOutput(name, how.format, [&](const std::string& path) { zkImp(values, path); });
    } else {
        // For a .pbm file the threshold applies after stretching, not to the raw values: in a map
        // from -1 to 1, threshold 127 turns values from 0 upwards white.
        writeImage(stretched(values), name, how);
    }
}

}  // namespace cli
