// Writing a file so that it is replaced only whole, for programs that encode
// a file in memory themselves and want the image library's own guarantee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vimbra/export.h"

namespace vimbra {

/// Replaces the named file with the `size` bytes at `bytes`, or creates it,
/// as the library's own writers do: the new content gets a name only when it
/// is complete and synced, so a failure or an interruption leaves the old
/// file as it was (and nothing beside it); a replaced file keeps its mode, a
/// new one gets the umask's; a symbolic link is followed and kept; a FIFO or
/// a device is written into, never replaced.
///
/// True on success. Otherwise false, with `reason` set to the system's
/// English reason for the call that failed ("Permission denied", "No space
/// left on device", "Is a directory" for a directory as the target).
VIMBRA_API bool replaceFileWhole(const std::string& name, const uint8_t* bytes, size_t size, std::string& reason);

}  // namespace vimbra
