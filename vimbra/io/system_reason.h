// The system's reason for a failed call, in English whatever the locale, for
// the reports of file reads and writes.
#pragma once

#include <string>

#include "decoded.h"

namespace vimbra::io {

/// Why a whole-file read or write failed: one of why's words (null for
/// success) and the errno of the system call that failed, 0 when the
/// refusal is the library's own (a cap, a format).
struct FileFail {
    Fail reason = nullptr;
    int error = 0;
    explicit operator bool() const { return reason != nullptr; }
};

/// glibc's English description of `error` (an errno value), such as "No
/// space left on device"; "error N" for a value that it does not know.
std::string systemReason(int error);

/// "REASON (SYSTEM REASON)", or `reason` alone when `error` is 0.
std::string withSystemReason(const std::string& reason, int error);

}  // namespace vimbra::io
