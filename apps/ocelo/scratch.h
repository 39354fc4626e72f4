// The command's scratch files. A copy of an input that is not a regular
// file (standard input, a FIFO, a device) has no name at all: the library
// reaches it as /proc/self/fd/N. An image on its way to standard output
// passes through a private directory, named only while the library writes
// into it. Neither outlives the process: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGXFSZ (and SIGPIPE, unless it is ignored) remove what still has a name,
// then end the process by the signal as it would have ended.
#pragma once

#include <string>

namespace cli {

/// Installs the signal handlers. A signal that the command was started
/// with ignored stays ignored. Call once, at the start.
void removeScratchOnSignals();

/// Where scratch files go: TMPDIR, or /tmp without it.
std::string scratchBase();

/// A new file in the scratch base that has no name (O_TMPFILE; where the
/// file system has none, a file unlinked as soon as it is made), open for
/// reading and writing. Returns its descriptor, which stays open for the
/// run. Throws Failure with the system's reason.
int unnamedScratchFile();

/// The name through which a descriptor's file is opened: /proc/self/fd/N.
std::string nameOfDescriptor(int fd);

/// Removes the directory `path` and the files in it, with async-signal-safe
/// calls only.
void removeDirectory(const char* path);

/// A private directory in the scratch base for one write: made by the
/// constructor (Failure with the system's reason), removed with whatever it
/// holds by remove() or the destructor, or at a signal.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    void remove();

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace cli
