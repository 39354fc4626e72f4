// Writes that replace a file only whole: the new content has no name until
// it is complete, so a failure or an interruption leaves the old file as it
// was and nothing beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "system_reason.h"

namespace vimbra::io {

/// How the new file is made before it takes the target's place.
enum class NewFile {
    Unnamed,  ///< O_TMPFILE where the file system has it, a named file otherwise
    Named,    ///< always a hidden named file beside the target (the fallback)
};

/// Replaces the named file with what `fill` writes, or creates it.
///
/// A regular file (or a name that does not exist) gets a new file in the
/// target's directory, opened with O_TMPFILE so that it has no name while it
/// is written; it is given the target's mode (a new file keeps the umask's),
/// synced to the disk, and only then linked in: under the target's own name
/// when there was no target, otherwise under a hidden temporary name that is
/// at once renamed over the target (SIGINT, SIGTERM, SIGHUP and SIGQUIT are
/// held back by the calling thread for those few microseconds). Where the
/// file system refuses O_TMPFILE (EOPNOTSUPP, EISDIR, EINVAL), or no name can
/// be given to an unnamed file, a hidden named file beside the target takes
/// its place, removed on any failure; only an interruption that ends the
/// process while it is written can leave it behind.
///
/// A symbolic link is followed and kept, the file that it names replaced. A
/// target that exists and is not a regular file (a FIFO, a character or block
/// device, a socket) is written into and never replaced.
///
/// `fill` receives the descriptor to write to and returns true when all of
/// the content is written (false with errno set otherwise); it may be called
/// a second time, on a fresh file, when the first one could not be named.
/// Empty on success; why::unwritable otherwise, with the errno of the call
/// that failed (EISDIR for a directory as the target), and the target is as
/// it was.
FileFail replaceFileBy(const std::string& name, const std::function<bool(int fd)>& fill,
                       NewFile how = NewFile::Unnamed);

/// replaceFileBy with `size` bytes at `bytes`.
FileFail replaceFile(const std::string& name, const uint8_t* bytes, size_t size, NewFile how = NewFile::Unnamed);

inline FileFail replaceFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return replaceFile(name, bytes.data(), bytes.size());
}

}  // namespace vimbra::io
