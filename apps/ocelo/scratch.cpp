#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "args.h"
#include "console.h"
#include "scratch_guard.h"

namespace cli {

namespace {

// The private directories that exist now, where a signal handler can find
// them: fixed storage, since a handler may not allocate. A slot is free (0),
// being filled (1) or holds a path (2).
constexpr int kSlots = 8;
char slot_paths[kSlots][PATH_MAX];
std::atomic<int> slot_states[kSlots];

int takeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kSlots; ++k) {
        int expected = 0;
        if (!slot_states[k].compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slot_paths[k], path.c_str(), path.size() + 1);
        slot_states[k].store(2);
        return k;
    }
    return -1;
}

void freeSlot(int k) {
    if (k >= 0) slot_states[k].store(0);
}

}  // namespace

// Removes a directory and the files in it with async-signal-safe calls
// only. A writer in another thread may add a file between the listing and
// the rmdir; after a few rounds the directory is gone and no file can be
// made in it any more.
void removeDirectory(const char* path) {
    for (int round = 0; round < 16; ++round) {
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        alignas(struct dirent64) char entries[4096];
        for (ssize_t got; (got = ::getdents64(fd, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                ::unlinkat(fd, name, 0);
            }
        }
        ::close(fd);
        if (::rmdir(path) == 0 || errno == ENOENT) return;
    }
}

namespace {

void onSignal(int signal) {
    for (int k = 0; k < kSlots; ++k) {
        if (slot_states[k].load() == 2) removeDirectory(slot_paths[k]);
    }
    // SA_RESETHAND has restored the default action and SA_NODEFER leaves
    // the signal unblocked: it ends the process here, with its own status.
    ::raise(signal);
}

std::string scratchFailure(const std::string& what, int error) {
    return "cannot make " + what + " in " + scratchBase() + ": " + reasonOf(error);
}

}  // namespace

void removeScratchOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

std::string scratchBase() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

int unnamedScratchFile() {
    const std::string base = scratchBase();
    const int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw Failure(scratchFailure("a scratch file", errno));
    }
    // A file system without unnamed files: the name lasts from mkostemp to
    // unlink, a few microseconds.
    std::string pattern = base + "/ocelo-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    const int named = ::mkostemp(text.data(), O_CLOEXEC);
    if (named < 0) throw Failure(scratchFailure("a scratch file", errno));
    ::unlink(text.data());
    return named;
}

std::string nameOfDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// "BASE/ocelo-" and twelve random letters and digits.
std::string newDirectoryName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[12] = {};
    if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
        // Without the kernel's randomness, the clock and the process tell
        // runs apart; mkdir settles any clash.
        const uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                              static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (size_t k = 0; k < sizeof noise; ++k) noise[k] = static_cast<unsigned char>(seed >> (5 * k));
    }
    std::string name = scratchBase() + "/ocelo-";
    for (unsigned char n : noise) name += kLetters[n % (sizeof kLetters - 1)];
    return name;
}

ScratchDirectory::ScratchDirectory() {
    // The name is known to the signal handlers and to the guard before the
    // directory exists, so that no moment leaves it unaccounted for.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = newDirectoryName();
        const int slot = takeSlot(name);
        guardDirectory(name);
        if (::mkdir(name.c_str(), 0700) == 0) {
            path_ = name;
            slot_ = slot;
            return;
        }
        const int error = errno;
        freeSlot(slot);
        releaseDirectory(name);
        if (error != EEXIST) throw Failure(scratchFailure("a scratch directory", error));
    }
    throw Failure(scratchFailure("a scratch directory", EEXIST));
}

ScratchDirectory::~ScratchDirectory() { remove(); }

void ScratchDirectory::remove() {
    if (path_.empty()) return;
    removeDirectory(path_.c_str());
    freeSlot(slot_);
    releaseDirectory(path_);
    slot_ = -1;
    path_.clear();
}

}  // namespace cli
