// Whole files in and out of memory, with a cap on what is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoded.h"
#include "limits.h"

namespace vimbra::io {

/// The largest file that is read: room for the largest image at two bytes a
/// sample (16-bit Netpbm, double MAT-files) and some header.
constexpr uint64_t kMaxFileBytes = 2 * kMaxImageBytes + (uint64_t{1} << 20);

/// Reads the whole named file into `out`. Null on success; otherwise
/// why::missing, why::unreadable (also a directory) or why::too_large, and
/// `out` is left as it was.
Fail readWholeFile(const std::string& name, std::vector<uint8_t>& out);

/// Reads at most `limit` bytes from the start of the named file into `out`
/// and gives the file's whole length in `file_size` (for a file that is not
/// regular, the bytes read); false when it cannot be opened or read.
bool readFilePrefix(const std::string& name, size_t limit, std::vector<uint8_t>& out, uint64_t& file_size);

/// Creates or replaces the named file with `bytes`. Null on success,
/// why::unwritable when opening, any write or the close fails.
Fail writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace vimbra::io
