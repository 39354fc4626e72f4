// Image files in the image library's own formats.
//
// imp(image, name) writes the format that the name's suffix chooses (the
// suffix compared without regard to case); any other suffix is reported:
//
//   suffix     format                                          pixel kinds it holds
//   pgm        Netpbm grey, raw (P5)                           grey
//   ppm        Netpbm colour, raw (P6)                         colour
//   pbm        Netpbm bitmap, raw (P4); a set pixel is white   binary
//   bmp        Windows bitmap: 1-bit with a black and white    binary (1-bit), grey (8-bit),
//              palette (set = white), 8-bit grey palette,      colour (24-bit)
//              24-bit
//   tga        Truevision TGA, uncompressed                    grey, colour
//   jpg, jpeg  JPEG (quality 95)                               grey, colour
//   mat        MATLAB level-4 MAT-file holding one matrix      binary, grey, colour, float
//   txt        text: a header line "<kind> <rows> <cols>",     binary, grey, colour, float
//              then one line per row
//   img        the library's binary form: magic "VIMBRAIMG",   grey, colour, float
//              kind, rows, cols, then raw row-major data
//
// Every image type can be written in every format. Where the format does not
// hold the image's kind, the image is converted on the way: float to grey by
// rounding and saturation, binary to grey as 255 for a set pixel and 0 for a
// clear one, colour to grey by luma (0.299 R + 0.587 G + 0.114 B, rounded),
// grey to colour by repetition, grey to binary by the 128 threshold.
// le(image, name) recognises the format from the file's header, whatever
// the name, and converts the pixels to the image's type by the same rules.
//
// Files are untrusted input: a missing file, an unknown or malformed header,
// a side that is not positive or exceeds 65536, an image over 1 GiB, or a
// truncated body is reported through erro with a message that begins "Erro"
// and ends with the file's name; the image is then left as it was. A file
// that cannot be written is reported likewise.
//
// TipoImg(name) returns the code of the file's format and pixel kind, read
// from its header (0 for a missing, unreadable or unknown file). The codes
// 4, 5, 61 and 64 are exactly the files that hold binary images:
//
//   code  file                     code  file
//   1     PGM (P5 or P2)           30    img grey
//   2     PPM (P6 or P3)           31    img colour
//   4     PBM (P4 or P1)           32    img float
//   5     BMP 1-bit                60    mat grey (uint8)
//   6     BMP 8-bit (palette)      61    mat binary
//   7     BMP 24-bit               62    mat colour (packed 0xRRGGBB)
//   10    TGA grey                 63    mat float
//   11    TGA colour               64    txt binary
//   20    JPEG grey                65    txt grey
//   21    JPEG colour              66    txt colour
//                                  67    txt float
#pragma once

#include <string>

#include "export.h"
#include "imgbin.h"
#include "images.h"

/// Reads the named file into `image`, sizing it; see the table above.
VIMBRA_API void le(IMGGRY& image, const std::string& name);
VIMBRA_API void le(IMGCOR& image, const std::string& name);
VIMBRA_API void le(IMGBIN& image, const std::string& name);
VIMBRA_API void le(IMGFLT& image, const std::string& name);

/// Writes `image` to the named file in the format of its suffix.
VIMBRA_API void imp(const IMGGRY& image, const std::string& name);
VIMBRA_API void imp(const IMGCOR& image, const std::string& name);
VIMBRA_API void imp(const IMGBIN& image, const std::string& name);
VIMBRA_API void imp(const IMGFLT& image, const std::string& name);

/// The name's suffix: what follows its last dot, when that dot lies in the
/// last path component; "" otherwise. "a/b.tar.gz" gives "gz", "a.d/b" gives "".
VIMBRA_API std::string sufixo(const std::string& name);

/// The code of the named file's format and pixel kind (table above).
VIMBRA_API int TipoImg(const std::string& name);
