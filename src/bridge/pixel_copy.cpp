/*
 * Moves pixels between the grey, colour and binary image classes and the rows of an IplImage,
 * found through widthStep so that padding is stepped over. Grey rows are copied as bytes, colour
 * pixels are reordered, and binary pixels change between bits and bytes. The loops take their
 * bounds from the image class, so a destination image must have its size before copyFromIpl runs.
 */
#include "pixel_copy.h"

#include <cstring>

namespace ocelo {

namespace {

// The row is widened before the product, which could overflow an int: row 40000 at step 60000
// starts at byte 2400000000.
uint8_t* iplRow(IplImage* image, int i) { return reinterpret_cast<uint8_t*>(image->imageData) + static_cast<size_t>(i) * image->widthStep; }
const uint8_t* iplRow(const IplImage* image, int i) {
    return reinterpret_cast<const uint8_t*>(image->imageData) + static_cast<size_t>(i) * image->widthStep;
}

}  // namespace

void copyToIpl(const IMGGRY& source, IplImage* destination) {
    const size_t row_bytes = static_cast<size_t>(source.cols());
    if (row_bytes == 0) return;
    for (int i = 0; i < source.rows(); ++i) std::memcpy(iplRow(destination, i), source.row(i), row_bytes);
}

void copyToIpl(const IMGCOR& source, IplImage* destination) {
    for (int i = 0; i < source.rows(); ++i) {
        const COR* in = source.row(i);
        uint8_t* out = iplRow(destination, i);
        for (int j = 0; j < source.cols(); ++j, out += 3) {
            out[0] = in[j].b;
            out[1] = in[j].g;
            out[2] = in[j].r;
        }
    }
}

void copyToIpl(const IMGBIN& source, IplImage* destination) {
    for (int i = 0; i < source.rows(); ++i) {
        const uint32_t* words = source.row(i);
        uint8_t* out = iplRow(destination, i);
        // Column 37 is tested in words[1], as 37 >> 5 is 1, and a set bit becomes 255.
        for (int j = 0; j < source.cols(); ++j) out[j] = (words[j >> 5] & IMGBIN::mask(j)) ? 255 : 0;
    }
}

void copyFromIpl(const IplImage* source, IMGGRY& destination) {
    const size_t row_bytes = static_cast<size_t>(destination.cols());
    if (row_bytes == 0) return;
    for (int i = 0; i < destination.rows(); ++i) std::memcpy(destination.row(i), iplRow(source, i), row_bytes);
}

void copyFromIpl(const IplImage* source, IMGCOR& destination) {
    for (int i = 0; i < destination.rows(); ++i) {
        const uint8_t* in = iplRow(source, i);
        COR* out = destination.row(i);
        // Bytes lie blue, green, red, so 10, 20, 30 are read as COR{30, 20, 10}.
        for (int j = 0; j < destination.cols(); ++j, in += 3) out[j] = COR{in[2], in[1], in[0]};
    }
}

void copyFromIpl(const IplImage* source, IMGBIN& destination) {
    // Every word is built anew, so nothing of the earlier content survives.
    const int cols = destination.cols();
    for (int i = 0; i < destination.rows(); ++i) {
        const uint8_t* in = iplRow(source, i);
        uint32_t* words = destination.row(i);
        for (int w = 0; w < destination.words(); ++w) {
            uint32_t word = 0;
            const int first = w * 32;
            // The last word may be partly used: with 40 columns, word 1 takes columns 32 to 39 and
            // its other 24 bits stay 0.
            const int last = first + 32 < cols ? first + 32 : cols;
            for (int j = first; j < last; ++j) {
                if (in[j] != 0) word |= IMGBIN::mask(j);
            }
            words[w] = word;
        }
    }
}

}  // namespace ocelo
