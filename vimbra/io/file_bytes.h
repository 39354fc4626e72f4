// Whole files read into memory, capped so that an endless input costs no
// more than the cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoded.h"
#include "read_caps.h"
#include "system_reason.h"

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
    friend FileFail readWholeFile(const std::string&, FileBytes&, uint64_t);
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t reserved_ = 0;
};

/// Reads the whole named file into `out`, refusing it as soon as more than
/// `cap` bytes have arrived. Empty on success; otherwise why::missing,
/// why::unreadable (also a directory) or why::too_large, with the errno of
/// the call that failed (none for the cap), and `out` is left as it was.
FileFail readWholeFile(const std::string& name, FileBytes& out, uint64_t cap = kMaxFileBytes);

/// Reads at most `limit` bytes from the start of the named file into `out`
/// and gives the file's whole length in `file_size` (for a file that is not
/// regular, the bytes read); false when it cannot be opened or read.
bool readFilePrefix(const std::string& name, size_t limit, std::vector<uint8_t>& out, uint64_t& file_size);

}  // namespace vimbra::io
