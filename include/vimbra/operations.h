// Whole-image operations of the image library.
#pragma once

#include <cstdint>

#include "images.h"
#include "matriz.h"

/// Summed-area table of the values: element (r, c) is the sum of the pixels
/// (r', c') with r' <= r and c' <= c, of the image's size. The sums are kept
/// modulo 2^32 in two's complement, so no step overflows, and a window sum
/// formed from four elements with wrapping 32-bit arithmetic is exact
/// whenever the window's own sum fits in 32 bits.
VIMBRA_API MATRIZ<int> integral(const IMGGRY& image);

/// The same for the squared values.
VIMBRA_API MATRIZ<int> integral2(const IMGGRY& image);

/// Exact 64-bit forms of integral and integral2, for images of any size.
VIMBRA_API MATRIZ<int64_t> integral64(const IMGGRY& image);
VIMBRA_API MATRIZ<int64_t> integral2_64(const IMGGRY& image);

/// Row `row` of both 64-bit tables at once, the same elements as integral64
/// and integral2_64 give: built from row - 1 of each (`values_above` and
/// `squares_above`, not read for row 0) into `values` and `squares`, each of
/// the image's width. A caller that reads a band of rows at a time can keep
/// just that band. A row outside the image reports
/// "Erro integralRow64: linha invalida" and writes nothing.
VIMBRA_API void integralRow64(const IMGGRY& image, int row, const int64_t* values_above,
                              const int64_t* squares_above, int64_t* values, int64_t* squares);

/// Pastes `source` into `destination` with its top-left pixel at (row, col);
/// source pixels that fall outside the destination are skipped.
VIMBRA_API void copia(IMGGRY& destination, int row, int col, const IMGGRY& source);
VIMBRA_API void copia(IMGCOR& destination, int row, int col, const IMGCOR& source);

/// Every element divided by its modulus: the unit complex number of its
/// direction. A zero element stays zero.
VIMBRA_API IMGCPX versor(const IMGCPX& image);

/// The image turned by 180 degrees: pixel (i, j) of the result is pixel
/// (rows - 1 - i, cols - 1 - j) of the source.
VIMBRA_API IMGGRY operator~(const IMGGRY& image);
