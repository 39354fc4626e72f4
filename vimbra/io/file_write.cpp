/*
 * Offers io::replaceFile outside the io namespace as a plain bool, writing the system's reason to
 * `reason` only on failure.
 */
#include "vimbra/file_write.h"

#include "replace_file.h"
#include "system_reason.h"

namespace vimbra {

bool replaceFileWhole(const std::string& name, const uint8_t* bytes, size_t size, std::string& reason) {
    const io::FileFail failure = io::replaceFile(name, bytes, size);
    if (failure) reason = io::systemReason(failure.error);
    return !failure;
}

}  // namespace vimbra
