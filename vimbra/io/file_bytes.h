// Whole files in and out of memory: reads capped so that an endless input
// costs no more than the cap, and writes that replace a file only whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoded.h"
#include "read_caps.h"

namespace vimbra::io {

/// The largest file that is read: room for the largest image at two bytes a
/// sample (16-bit Netpbm, double MAT-files) and some header.
constexpr uint64_t kMaxFileBytes = 2 * kMaxImageBytes + (uint64_t{1} << 20);

/// The bytes asked of the system in one read.
constexpr size_t kReadChunk = size_t{1} << 20;

/// A file's bytes in memory. Address space for the whole cap is reserved up
/// front and only the pages that the read fills are touched, so the buffer
/// never moves and never holds more than the cap and one byte.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const uint8_t* data() const { return base_; }
    size_t size() const { return size_; }

private:
    friend Fail readWholeFile(const std::string&, FileBytes&, uint64_t);
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t reserved_ = 0;
};

/// Reads the whole named file into `out`, refusing it as soon as more than
/// `cap` bytes have arrived. Null on success; otherwise why::missing,
/// why::unreadable (also a directory) or why::too_large, and `out` is left
/// as it was.
Fail readWholeFile(const std::string& name, FileBytes& out, uint64_t cap = kMaxFileBytes);

/// Reads at most `limit` bytes from the start of the named file into `out`
/// and gives the file's whole length in `file_size` (for a file that is not
/// regular, the bytes read); false when it cannot be opened or read.
bool readFilePrefix(const std::string& name, size_t limit, std::vector<uint8_t>& out, uint64_t& file_size);

/// Replaces the named file with `bytes`, or creates it. The bytes go to a new
/// file beside the target, which is flushed to the disk and renamed over the
/// target only when all of it is written; on any failure that file is
/// removed and the target is left as it was. A symbolic link is followed, so
/// the file it names is replaced; a target that is not a regular file (a
/// device, a pipe) is written into directly. Null on success,
/// why::unwritable otherwise (a directory as target included).
Fail replaceFile(const std::string& name, const uint8_t* bytes, size_t size);

/// The same replacement for a writer that fills the new file itself:
/// `fill` receives the new file's descriptor and name, writes the whole
/// content (through either) and returns true when all of it is there.
Fail replaceFileBy(const std::string& name, const std::function<bool(int fd, const std::string& path)>& fill);
inline Fail replaceFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return replaceFile(name, bytes.data(), bytes.size());
}

}  // namespace vimbra::io
