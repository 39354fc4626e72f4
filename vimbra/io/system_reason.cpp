#include "system_reason.h"

#include <string.h>

namespace vimbra::io {

std::string systemReason(int error) {
    // strerror would follow the program's locale; the reports are read by
    // programs and people alike, so they keep one language.
    const char* description = ::strerrordesc_np(error);
    return description ? std::string(description) : "error " + std::to_string(error);
}

std::string withSystemReason(const std::string& reason, int error) {
    return error == 0 ? reason : reason + " (" + systemReason(error) + ")";
}

}  // namespace vimbra::io
