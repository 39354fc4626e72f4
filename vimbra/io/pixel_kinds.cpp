/*
 * Converts images between the pixel kinds, with grey as the meeting point. Each takeInto moves the
 * decoded buffer out when the kinds match and otherwise converts what greyOf returns, so colour
 * read as float keeps only its luma. A move empties the matching member of the DecodedImage, so
 * its pixels should be taken once.
 */
#include "pixel_kinds.h"

#include <utility>

namespace vimbra::io {

IMGGRY greyFromColour(const IMGCOR& image) {
    IMGGRY grey(image.rows(), image.cols());
    const COR* in = image.data();
    uint8_t* out = grey.data();
    // Pure red (255, 0, 0) gives (76245 + 500) / 1000 = 76.
    for (int k = 0, n = grey.total(); k < n; ++k) out[k] = luma(in[k]);
    return grey;
}

IMGCOR colourFromGrey(const IMGGRY& image) {
    IMGCOR colour(image.rows(), image.cols());
    const uint8_t* in = image.data();
    COR* out = colour.data();
    for (int k = 0, n = colour.total(); k < n; ++k) out[k] = COR{in[k], in[k], in[k]};
    return colour;
}

const IMGGRY& asGrey(const IMGGRY& image, IMGGRY&) { return image; }
// The result refers to `holder`, so it lasts only as long as `holder` does and changes when that
// is reused.
const IMGGRY& asGrey(const IMGCOR& image, IMGGRY& holder) { return holder = greyFromColour(image); }
const IMGGRY& asGrey(const IMGBIN& image, IMGGRY& holder) { return holder = IMGGRY(image); }
const IMGGRY& asGrey(const IMGFLT& image, IMGGRY& holder) { return holder = IMGGRY(image); }

namespace {

// The decoded pixels as grey, moved out of `decoded` when they are grey.
IMGGRY greyOf(DecodedImage& decoded) {
    switch (decoded.kind) {
        case Kind::Grey: return std::move(decoded.grey);
        case Kind::Colour: return greyFromColour(decoded.colour);
        case Kind::Binary: return IMGGRY(decoded.binary);
        case Kind::Float: return IMGGRY(decoded.real);
    }
    return IMGGRY();
}

}  // namespace

void takeInto(DecodedImage& decoded, IMGGRY& out) { out = greyOf(decoded); }

void takeInto(DecodedImage& decoded, IMGCOR& out) {
    if (decoded.kind == Kind::Colour) {
        out = std::move(decoded.colour);
        return;
    }
    out = colourFromGrey(greyOf(decoded));
}

void takeInto(DecodedImage& decoded, IMGBIN& out) {
    if (decoded.kind == Kind::Binary) {
        out = std::move(decoded.binary);
        return;
    }
    out = IMGBIN(greyOf(decoded));
}

void takeInto(DecodedImage& decoded, IMGFLT& out) {
    if (decoded.kind == Kind::Float) {
        out = std::move(decoded.real);
        return;
    }
    out = IMGFLT(greyOf(decoded));
}

// Only binary differs from takeInto, which would pass through grey and give 255 instead of 1 for a
// set pixel.
void takeValuesInto(DecodedImage& decoded, IMGFLT& out) {
    if (decoded.kind != Kind::Binary) return takeInto(decoded, out);
    const IMGBIN& bits = decoded.binary;
    IMGFLT values(bits.rows(), bits.cols());
    for (int i = 0; i < bits.rows(); ++i)
        for (int j = 0; j < bits.cols(); ++j) values(i, j) = bits.get(i, j) ? 1.0f : 0.0f;
    out = std::move(values);
}

}  // namespace vimbra::io
