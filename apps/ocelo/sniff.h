// Image formats told from a file's first bytes, for reading standard input
// and pipes and for saying why a file could not be read.
#pragma once

#include <cstddef>

namespace cli {

/// The format's name ("PNG", "JPEG", ...) when the bytes begin as one of the
/// formats that this program or OpenCV reads, else null.
const char* formatOfBytes(const unsigned char* head, size_t size);

/// A file name suffix for the format (without its dot): "png", "jpg", ...;
/// "img" for the image library's own formats, read by content.
const char* suffixOfFormat(const char* format);

}  // namespace cli
