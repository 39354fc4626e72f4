// Image files in the image library's own formats.
//
// imp(image, name) writes the format that the name's suffix chooses (the
// suffix compared without regard to case, a longer one by its first three
// letters, so "x.jpgx" is JPEG and "x.imgz" the library's form; "jpeg" is
// JPEG too); any other suffix is reported:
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
// le also reads the plain Netpbm forms (P1, P2, P3), any maxval up to 65535
// (scaled to 0…255), 1-, 4-, 8- and 24-bit bitmaps of either row order (4-
// and 8-bit ones also run-length encoded, RLE4 and RLE8, bottom-up; pixels
// that no run reaches take palette entry 0; a row's runs may go on to its
// padded width, the pixels its bytes rounded up to 4 would hold, and those
// past the row's end are dropped, as Pillow and ImageMagick drop them; runs
// shorter than a byte per 256 pixels beyond the first 65536 count as
// truncated), TGA types 2, 3, 10 and 11 (24- or 32-bit colour, alpha dropped, or
// 8-bit grey, either origin), and level-4 MAT-files of double, single, int32,
// int16, uint16 or uint8 values. TGA has no magic: a file that matches no
// other format is taken for TGA when its header is plausible (colour-map type
// 0, image type 2, 3, 10 or 11 with a depth that the type allows, non-zero
// sides, at most 8 alpha bits, no interleaving) and the file is long enough
// for the pixels. A file whose header matches no format is handed to the
// reader that its suffix names, which tells what is wrong with it.
//
// Files are untrusted input: a missing file, an unknown or malformed header,
// a side that is not positive or exceeds 65536, an image over 1 GiB (in the
// file's pixel kind, and in the image's type), a file over 2 GiB (an input
// without end is refused as soon as more has arrived), or a truncated body
// is reported through erro with a message that begins "Erro" and ends with
// the file's name, "Erro le: <why>: <name>", why being one of arquivo
// inexistente, nao foi possivel ler, arquivo grande demais, formato
// desconhecido, cabecalho invalido, formato nao suportado, dimensoes
// invalidas, arquivo truncado, conteudo invalido. When a system call failed,
// its reason follows in parentheses, in English whatever the locale: "Erro
// le: arquivo inexistente (No such file or directory): a.png", "Erro le: nao
// foi possivel ler (Permission denied): x.png". The image is then left as it
// was. imp reports "Erro imp: <why>: <name>": formato desconhecido (the
// suffix), imagem vazia (no rows or no columns), dimensoes invalidas (a side
// the format cannot hold: over 65536, over 65535 for TGA, over 65500 for
// JPEG), nao foi possivel gravar (the target is a directory or may not be
// written, or making, writing, syncing or naming the new file failed), the
// last with the system's reason: "Erro imp: nao foi possivel gravar (No
// space left on device): /dev/full".
//
// imp never leaves a partial file. A regular target (or a new name) gets a
// new file in its directory that has no name while it is written (Linux's
// O_TMPFILE); given the old file's mode (a new one the umask's) and synced,
// it is linked in under the target's name when there was none, or under a
// hidden temporary name renamed over the target at once, the calling thread
// holding back SIGINT, SIGTERM, SIGHUP and SIGQUIT for those microseconds.
// So a failure, or a signal at any moment, leaves the old target as it was
// and no new name beside it (SIGKILL, which cannot be held back, or another
// thread taking a signal, may leave the complete new file under its hidden
// name if it lands between the link and the rename). On a file system
// without O_TMPFILE, the new file is a hidden named one beside the target
// (".NAME.part-..."), removed on failure, which an interruption while it is
// written leaves behind. A symbolic link is followed and kept; a FIFO, a
// character or block device or a socket (or a link to one) is written into,
// never replaced.
//
// TipoImg(name) returns the code of the file's format and pixel kind, read
// from its header, whatever the name (0 for a missing, unreadable or unknown
// file, or one whose header le would refuse; a JPEG's frame header must lie
// in its first MiB). A MAT-file's code follows its matrix name (imggry,
// imgbin, imgcor, imgflt); another name gives 60 for uint8 values, 63 for the
// others. TipoImg never reports. The codes are the enumerators of
// vimbra::FileCode below; 4, 5, 61 and 64 are exactly the files that hold
// binary images (vimbra::holdsBinary).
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

/// Reads the named file's values into `image`, sizing it, as le does but
/// at the file's own depth: grey and colour Netpbm files of a maxval above
/// 255 give their samples as they are (0 ... maxval, not scaled to 0 ...
/// 255), colour ones as the luma 0.299 R + 0.587 G + 0.114 B computed in
/// double and rounded once to float; binary images give 1 for a set
/// (white) pixel and 0 for a clear one; float data (img, txt, mat) and
/// every other file give what le(IMGFLT&) gives. Refusals and reports as
/// for le, the float image's four bytes a pixel counting in the size cap.
VIMBRA_API void leValores(IMGFLT& image, const std::string& name);

/// Writes `image` to the named file in the format of its suffix.
VIMBRA_API void imp(const IMGGRY& image, const std::string& name);
VIMBRA_API void imp(const IMGCOR& image, const std::string& name);
VIMBRA_API void imp(const IMGBIN& image, const std::string& name);
VIMBRA_API void imp(const IMGFLT& image, const std::string& name);

/// The name's suffix: what follows its last dot, when that dot lies in the
/// last path component; "" otherwise. "a/b.tar.gz" gives "gz", "a.d/b" gives "",
/// "x." gives "" and ".bashrc" gives "bashrc". The case is kept.
VIMBRA_API std::string sufixo(const std::string& name);

namespace vimbra {

/// The codes that TipoImg returns: the file's format and its pixel kind.
enum FileCode : int {
    kNoImageFile = 0,  ///< missing, unreadable, unknown or refused
    kPgm = 1,          ///< PGM, P5 or P2
    kPpm = 2,          ///< PPM, P6 or P3
    kPbm = 4,          ///< PBM, P4 or P1
    kBmpBinary = 5,    ///< BMP, 1-bit
    kBmpPalette = 6,   ///< BMP, 4- or 8-bit with a palette, plain or RLE
    kBmpColour = 7,    ///< BMP, 24-bit
    kTgaGrey = 10,
    kTgaColour = 11,
    kJpegGrey = 20,
    kJpegColour = 21,
    kImgGrey = 30,
    kImgColour = 31,
    kImgFloat = 32,
    kMatGrey = 60,    ///< uint8 values
    kMatBinary = 61,
    kMatColour = 62,  ///< packed 0xRRGGBB
    kMatFloat = 63,
    kTxtBinary = 64,
    kTxtGrey = 65,
    kTxtColour = 66,
    kTxtFloat = 67,
};

/// True for the codes of files that hold binary images.
constexpr bool holdsBinary(int code) {
    return code == kPbm || code == kBmpBinary || code == kMatBinary || code == kTxtBinary;
}

}  // namespace vimbra

/// The code of the named file's format and pixel kind, a vimbra::FileCode.
VIMBRA_API int TipoImg(const std::string& name);
