// Image formats told from a file's first bytes, for naming a file's format
// (info) and for saying why a file could not be read.
#pragma once

#include <cstddef>

namespace cli {

/// A format: its name for sentences and a short token for results.
struct FileFormat {
    const char* name;   // "PNG", "JPEG 2000", "image library text"
    const char* token;  // "png", "jp2", "txt": one word, as its usual suffix
};

/// The format the bytes begin as, among those that this program or OpenCV
/// reads, else null. TGA has no signature and is not told here.
const FileFormat* fileFormatOf(const unsigned char* head, size_t size);

/// The format's name ("PNG", "JPEG", "PGM", ...) when the bytes begin as one
/// of the formats that this program or OpenCV reads, else null. TGA has no
/// signature and is not told here.
const char* formatOfBytes(const unsigned char* head, size_t size);

}  // namespace cli
