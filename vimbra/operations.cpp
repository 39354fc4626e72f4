// Pasting, turning and unit directions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vimbra/operations.h"

namespace {

template <class Image>
void pasteClipped(Image& destination, int row, int col, const Image& source) {
    // The part of the source that lands inside the destination, in source coordinates.
    const long long first_row = std::max(0LL, -static_cast<long long>(row));
    const long long first_col = std::max(0LL, -static_cast<long long>(col));
    const long long last_row = std::min<long long>(source.rows(), static_cast<long long>(destination.rows()) - row);
    const long long last_col = std::min<long long>(source.cols(), static_cast<long long>(destination.cols()) - col);
    if (first_row >= last_row || first_col >= last_col) return;
    const size_t bytes = static_cast<size_t>(last_col - first_col) * sizeof(*source.data());
    for (long long i = first_row; i < last_row; ++i) {
        std::memcpy(destination.row(static_cast<int>(i + row)) + (first_col + col),
                    source.row(static_cast<int>(i)) + first_col, bytes);
    }
}

// Pasting an image into itself goes through a copy, so that no row is read
// after it has been overwritten.
template <class Image>
void paste(Image& destination, int row, int col, const Image& source) {
    if (&destination == &source) {
        pasteClipped(destination, row, col, Image(source));
    } else {
        pasteClipped(destination, row, col, source);
    }
}

}  // namespace

void copia(IMGGRY& destination, int row, int col, const IMGGRY& source) { paste(destination, row, col, source); }
void copia(IMGCOR& destination, int row, int col, const IMGCOR& source) { paste(destination, row, col, source); }

IMGCPX versor(const IMGCPX& image) {
    IMGCPX unit(image.rows(), image.cols());
    const std::complex<float>* in = image.data();
    std::complex<float>* out = unit.data();
    for (int k = 0, n = image.total(); k < n; ++k) {
        // In double, so that a finite element beyond float's range still has a
        // finite modulus.
        const double re = in[k].real();
        const double im = in[k].imag();
        const double modulus = std::hypot(re, im);
        out[k] = modulus > 0.0 ? std::complex<float>(static_cast<float>(re / modulus), static_cast<float>(im / modulus))
                               : std::complex<float>(0.0f, 0.0f);
    }
    return unit;
}

IMGGRY operator~(const IMGGRY& image) {
    IMGGRY turned(image.rows(), image.cols());
    const uint8_t* in = image.data();
    uint8_t* out = turned.data();
    const int n = image.total();
    for (int k = 0; k < n; ++k) out[k] = in[n - 1 - k];
    return turned;
}
