// Conversions between the pixel kinds, for formats that do not hold the
// image's own kind: float to grey rounds (halves to even) and saturates,
// binary to grey gives 255 and 0, colour to grey takes the luma
// 0.299 R + 0.587 G + 0.114 B rounded (halves up), grey to colour repeats the
// value, grey to binary sets values from 128 up, and the other pairs go
// through grey.
#pragma once

#include "decoded.h"

namespace vimbra::io {

/// 0.299 R + 0.587 G + 0.114 B, rounded to nearest with halves up.
inline uint8_t luma(const COR& c) {
    return static_cast<uint8_t>((299u * c.r + 587u * c.g + 114u * c.b + 500u) / 1000u);
}

IMGGRY greyFromColour(const IMGCOR& image);
IMGCOR colourFromGrey(const IMGGRY& image);

/// `image` as grey: the image itself when it is grey, else converted into `holder`.
const IMGGRY& asGrey(const IMGGRY& image, IMGGRY& holder);
const IMGGRY& asGrey(const IMGCOR& image, IMGGRY& holder);
const IMGGRY& asGrey(const IMGBIN& image, IMGGRY& holder);
const IMGGRY& asGrey(const IMGFLT& image, IMGGRY& holder);

/// `image` as colour, likewise.
template <class Image>
const IMGCOR& asColour(const Image& image, IMGCOR& holder) {
    IMGGRY grey;
    holder = colourFromGrey(asGrey(image, grey));
    return holder;
}
inline const IMGCOR& asColour(const IMGCOR& image, IMGCOR&) { return image; }

/// `image` as binary, likewise.
template <class Image>
const IMGBIN& asBinary(const Image& image, IMGBIN& holder) {
    IMGGRY grey;
    holder = IMGBIN(asGrey(image, grey));
    return holder;
}
inline const IMGBIN& asBinary(const IMGBIN& image, IMGBIN&) { return image; }

/// Moves or converts the decoded pixels into `out`, replacing what it held.
void takeInto(DecodedImage& decoded, IMGGRY& out);
void takeInto(DecodedImage& decoded, IMGCOR& out);
void takeInto(DecodedImage& decoded, IMGBIN& out);
void takeInto(DecodedImage& decoded, IMGFLT& out);

/// The decoded pixels as values for leValores: float ones as they are,
/// binary ones 1 where set and 0 elsewhere, grey and colour as takeInto
/// gives them.
void takeValuesInto(DecodedImage& decoded, IMGFLT& out);

}  // namespace vimbra::io
