// Image formats told from a file's first bytes, for naming a file's format
// (info) and for saying why a file could not be read.
#pragma once

#include <cstddef>

namespace cli {

/// The format's name ("PNG", "JPEG", "Netpbm", ...) when the bytes begin as
/// one of the formats that this program or OpenCV reads, else null. TGA has
/// no signature and is not told here.
const char* formatOfBytes(const unsigned char* head, size_t size);

/// A file name suffix for the format (without its dot): "png", "jpg", "pnm"
/// for every Netpbm form, ...; "img" for null. One word: info's format.
const char* suffixOfFormat(const char* format);

}  // namespace cli
