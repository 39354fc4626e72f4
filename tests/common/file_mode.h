// A file's permission bits, and the process's umask set for a scope (so
// that a new file's mode is known whatever the caller's umask).
#pragma once

#include <sys/stat.h>

#include <string>

namespace testcommon {

/// The permission bits of `name` (07777), 0 when it cannot be stat'ed.
inline mode_t modeOf(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

}  // namespace testcommon
