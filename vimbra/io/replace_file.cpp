#include "replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "descriptor.h"

namespace vimbra::io {

namespace {

FileFail unwritable(int error) { return {why::unwritable, error != 0 ? error : EIO}; }

// The file that a name leads to: a symbolic link is followed to its target,
// so that replacing it keeps the link.
std::string resolvedTarget(const std::string& name) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real) return name;  // a dangling link: the link itself is replaced
    std::string target(real);
    std::free(real);
    return target;
}

std::string directoryOf(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// A name for the new file in the target's directory, hidden and unlikely to
// be taken; the exclusive open or link settles any clash.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Kept short enough that the longest file name still leaves room for the tail.
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    return dir + "." + base + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Asks for the new name to reach the disk as well; a directory that cannot
// be opened or synced does not undo the write.
void syncDirectoryOf(const std::string& target) {
    Descriptor d(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

// Holds back, in the calling thread, the signals that end a process by
// default and that a user sends, while the new file has a temporary name,
// so that they arrive once the rename is done.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
        active_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~HeldSignals() {
        if (active_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
    bool active_ = false;
};

// A target that is not a regular file gets the bytes themselves.
FileFail writeInto(const std::string& target, const std::function<bool(int)>& fill) {
    // A terminal written to does not become the controlling one.
    Descriptor file(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return unwritable(errno);
    if (!fill(file.fd)) return unwritable(errno);
    if (!file.close()) return unwritable(errno);
    return {};
}

// Gives the unnamed file `fd` the name `path`: through /proc, or with
// AT_EMPTY_PATH where /proc is missing (which needs a privilege).
enum class Linked { Yes, Taken, NoWay, Failed };

Linked linkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return Linked::Yes;
    if (errno == EEXIST) return Linked::Taken;
    if (errno != ENOENT) return Linked::Failed;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return Linked::Yes;
    if (errno == EEXIST) return Linked::Taken;
    return (errno == ENOENT || errno == EPERM || errno == EACCES) ? Linked::NoWay : Linked::Failed;
}

// What replaceThroughUnnamed did when it did not succeed.
enum class Unnamed { Done, Unsupported, Failed };

// The file under a temporary name, then renamed over the target; the name
// is removed again on any failure.
FileFail renameOver(const std::string& target, const std::string& temporary) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unwritable(error);
    }
    return {};
}

Unnamed replaceThroughUnnamed(const std::string& target, const struct stat* existing,
                              const std::function<bool(int)>& fill, FileFail& result) {
    Descriptor file(::open(directoryOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file.fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Unnamed::Unsupported;
        result = unwritable(errno);
        return Unnamed::Failed;
    }
    // A replaced file keeps its permissions; a new one has the umask's.
    const bool written = (!existing || ::fchmod(file.fd, existing->st_mode & 07777) == 0) && fill(file.fd) &&
                         ::fsync(file.fd) == 0;
    if (!written) {
        result = unwritable(errno);
        return Unnamed::Failed;
    }
    if (!existing) {
        switch (linkUnnamed(file.fd, target)) {
            case Linked::Yes:
                if (!file.close()) {
                    result = unwritable(errno);
                    ::unlink(target.c_str());
                    return Unnamed::Failed;
                }
                return Unnamed::Done;
            case Linked::NoWay: return Unnamed::Unsupported;
            case Linked::Failed: result = unwritable(errno); return Unnamed::Failed;
            case Linked::Taken: break;  // made meanwhile: replaced like any other
        }
    }
    HeldSignals held;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = temporaryName(target, attempt);
        switch (linkUnnamed(file.fd, temporary)) {
            case Linked::Yes:
                if (!file.close()) {
                    result = unwritable(errno);
                    ::unlink(temporary.c_str());
                    return Unnamed::Failed;
                }
                result = renameOver(target, temporary);
                return result ? Unnamed::Failed : Unnamed::Done;
            case Linked::Taken: continue;
            case Linked::NoWay: return Unnamed::Unsupported;
            case Linked::Failed: result = unwritable(errno); return Unnamed::Failed;
        }
    }
    result = unwritable(EEXIST);
    return Unnamed::Failed;
}

// The fallback: a hidden named file beside the target, removed on failure.
FileFail replaceThroughNamed(const std::string& target, const struct stat* existing,
                             const std::function<bool(int)>& fill) {
    std::string temporary;
    Descriptor file;
    for (unsigned attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
        temporary = temporaryName(target, attempt);
        file.fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST) return unwritable(errno);
    }
    if (file.fd < 0) return unwritable(EEXIST);
    bool written = (!existing || ::fchmod(file.fd, existing->st_mode & 07777) == 0) && fill(file.fd) &&
                   ::fsync(file.fd) == 0;
    written = file.close() && written;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unwritable(error);
    }
    HeldSignals held;
    return renameOver(target, temporary);
}

}  // namespace

FileFail replaceFile(const std::string& name, const uint8_t* bytes, size_t size, NewFile how) {
    return replaceFileBy(name, [&](int fd) { return writeAll(fd, bytes, size); }, how);
}

FileFail replaceFileBy(const std::string& name, const std::function<bool(int fd)>& fill, NewFile how) {
    if (name.empty()) return unwritable(ENOENT);
    if (name.back() == '/') return unwritable(EISDIR);
    const std::string target = resolvedTarget(name);
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return unwritable(errno);
    if (exists && S_ISDIR(info.st_mode)) return unwritable(EISDIR);
    // A file that may not be written stays so, though its directory would
    // allow the rename.
    if (exists && ::access(target.c_str(), W_OK) != 0) return unwritable(errno);
    // A device, pipe or socket is not a file to replace: the bytes go into it.
    if (exists && !S_ISREG(info.st_mode)) return writeInto(target, fill);

    const struct stat* existing = exists ? &info : nullptr;
    if (how == NewFile::Unnamed) {
        FileFail result;
        switch (replaceThroughUnnamed(target, existing, fill, result)) {
            case Unnamed::Done: break;
            case Unnamed::Failed: return result;
            case Unnamed::Unsupported: return replaceThroughNamed(target, existing, fill);
        }
        syncDirectoryOf(target);
        return {};
    }
    if (FileFail f = replaceThroughNamed(target, existing, fill)) return f;
    syncDirectoryOf(target);
    return {};
}

}  // namespace vimbra::io
