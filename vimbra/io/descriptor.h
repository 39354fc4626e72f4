// A file descriptor closed when its holder leaves, whichever way.
#pragma once

#include <unistd.h>

namespace vimbra::io {

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    /// Closes now; false (errno set) when the close reports a failure.
    bool close() {
        const int was = fd;
        fd = -1;
        return was < 0 || ::close(was) == 0;
    }
};

}  // namespace vimbra::io
