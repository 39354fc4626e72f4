// The header reader behind zkLeCabecalho: each format's claim of rows,
// columns, channels and bits, read through HeaderBytes.
#pragma once

#include <cstdint>

#include "header_bytes.h"
#include "ocelo/memory.h"

namespace ocelo {

/// The claim of the file in `in`, its format told by its first bytes as
/// OpenCV's readers and then the image library's tell it: false when it is
/// none of them or its header cannot be read. `opencv` says whether the
/// format is OpenCV's; whether OpenCV would misread this very file is for
/// the caller to add. `header` changes only on success.
bool readHeaderClaim(HeaderBytes& in, CABECALHO& header);

/// Fills `header` with a claim when both sides and the channels are
/// positive; false (and `header` as it was) otherwise.
bool setClaim(CABECALHO& header, const char* format, int64_t rows, int64_t cols, int channels, int bits,
              bool opencv);

// Each format's reader, given the source; true when it filled `header`.
bool pngHeader(HeaderBytes& in, CABECALHO& header);
bool jpegHeader(HeaderBytes& in, CABECALHO& header, bool opencv);
bool webpHeader(HeaderBytes& in, CABECALHO& header);
bool bmpHeader(HeaderBytes& in, CABECALHO& header);
bool sunRasterHeader(HeaderBytes& in, CABECALHO& header);
bool radianceHeader(HeaderBytes& in, CABECALHO& header);
/// P1 ... P7 and PF, Pf; `opencv` when OpenCV's signature matched.
bool netpbmHeader(HeaderBytes& in, CABECALHO& header, bool opencv);
bool tiffHeader(HeaderBytes& in, CABECALHO& header);
bool exrHeader(HeaderBytes& in, CABECALHO& header);
bool jp2Header(HeaderBytes& in, CABECALHO& header);
bool j2kHeader(HeaderBytes& in, CABECALHO& header);
bool dicomHeader(HeaderBytes& in, CABECALHO& header);
/// The image library's own formats.
bool nativeHeader(HeaderBytes& in, CABECALHO& header);
bool textHeader(HeaderBytes& in, CABECALHO& header);
bool matHeader(HeaderBytes& in, CABECALHO& header);
bool tgaHeader(HeaderBytes& in, CABECALHO& header);

/// A number in decimal text after blanks (and, with `comments`, '#'
/// comments to the end of the line): false when none comes first or it
/// passes 2^40.
bool textNumber(HeaderText& text, bool comments, int64_t& value);

}  // namespace ocelo
