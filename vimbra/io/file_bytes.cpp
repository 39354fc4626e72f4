#include "file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace vimbra::io {

namespace {

// Closes the descriptor when its holder leaves, whichever way.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens for reading; a directory counts as unreadable. `regular_size` is the
// length of a regular file, 0 for anything else.
Fail openForReading(const std::string& name, Descriptor& file, uint64_t& regular_size) {
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? why::missing : why::unreadable;
    struct stat info;
    regular_size = 0;
    if (::fstat(file.fd, &info) != 0) return why::unreadable;
    if (S_ISDIR(info.st_mode)) return why::unreadable;
    if (S_ISREG(info.st_mode) && info.st_size > 0) regular_size = static_cast<uint64_t>(info.st_size);
    return nullptr;
}

// read() that retries when a signal interrupts it.
ssize_t readSome(int fd, uint8_t* to, size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, to, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

void* reserve(size_t bytes) {
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

size_t pageRounded(size_t bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

FileBytes::~FileBytes() {
    if (base_) ::munmap(base_, reserved_);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      reserved_(std::exchange(other.reserved_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    FileBytes old(std::move(*this));
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
    return *this;
}

Fail readWholeFile(const std::string& name, FileBytes& out, uint64_t cap) {
    Descriptor file;
    uint64_t regular_size = 0;
    if (Fail f = openForReading(name, file, regular_size)) return f;
    if (regular_size > cap) return why::too_large;

    // Room for the cap and one byte past it, so that an input without end
    // (a pipe, a device) is refused as soon as it has passed the cap, with no
    // copy on the way. When so much address space is not to be had, a
    // regular file is read into room for its length.
    FileBytes bytes;
    const size_t limit = static_cast<size_t>(cap) + 1;
    bytes.reserved_ = pageRounded(limit);
    bytes.base_ = static_cast<uint8_t*>(reserve(bytes.reserved_));
    if (!bytes.base_ && regular_size > 0) {
        bytes.reserved_ = pageRounded(static_cast<size_t>(regular_size) + 1);
        bytes.base_ = static_cast<uint8_t*>(reserve(bytes.reserved_));
    }
    if (!bytes.base_) {
        bytes.reserved_ = 0;
        return why::too_large;
    }
    const size_t room = std::min(limit, bytes.reserved_);
    for (;;) {
        // A regular file that fills its room has grown while it was read.
        if (bytes.size_ == room) return why::too_large;
        const size_t want = std::min(room - bytes.size_, kReadChunk);
        const ssize_t got = readSome(file.fd, bytes.base_ + bytes.size_, want);
        if (got < 0) return why::unreadable;
        if (got == 0) break;
        bytes.size_ += static_cast<size_t>(got);
        if (bytes.size_ > cap) return why::too_large;
    }
    // Give back the address space past the bytes read.
    const size_t kept = std::max(pageRounded(bytes.size_), pageRounded(1));
    if (kept < bytes.reserved_ && ::munmap(bytes.base_ + kept, bytes.reserved_ - kept) == 0) bytes.reserved_ = kept;
    out = std::move(bytes);
    return nullptr;
}

bool readFilePrefix(const std::string& name, size_t limit, std::vector<uint8_t>& out, uint64_t& file_size) {
    Descriptor file;
    uint64_t regular_size = 0;
    if (openForReading(name, file, regular_size)) return false;
    std::vector<uint8_t> bytes(limit);
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = readSome(file.fd, bytes.data() + got, limit - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    out.swap(bytes);
    file_size = regular_size > got ? regular_size : got;
    return true;
}

namespace {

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

// A name for the new file in the target's directory, hidden and unlikely to
// be taken; the open with O_EXCL settles any clash.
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
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Asks for the rename to reach the disk as well; a directory that cannot be
// opened or synced does not undo the write.
void syncDirectoryOf(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    Descriptor d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace

Fail replaceFile(const std::string& name, const uint8_t* bytes, size_t size) {
    return replaceFileBy(name, [&](int fd, const std::string&) { return writeAll(fd, bytes, size); });
}

Fail replaceFileBy(const std::string& name, const std::function<bool(int fd, const std::string& path)>& fill) {
    if (name.empty() || name.back() == '/') return why::unwritable;
    const std::string target = resolvedTarget(name);
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return why::unwritable;
    // A file that may not be written stays so, though its directory would
    // allow the rename.
    if (exists && ::access(target.c_str(), W_OK) != 0) return why::unwritable;
    // A device, pipe or socket is not a file to replace: the bytes go into it.
    if (exists && !S_ISREG(info.st_mode)) {
        Descriptor file;
        file.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (file.fd < 0) return why::unwritable;
        bool ok = fill(file.fd, target);
        ok = (::close(file.fd) == 0) && ok;
        file.fd = -1;
        return ok ? nullptr : why::unwritable;
    }

    std::string temporary;
    Descriptor file;
    for (unsigned attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
        temporary = temporaryName(target, attempt);
        file.fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST) return why::unwritable;
    }
    if (file.fd < 0) return why::unwritable;

    // A replaced file keeps its permissions; a new one gets the umask's.
    bool ok = !exists || ::fchmod(file.fd, info.st_mode & 07777) == 0;
    ok = ok && fill(file.fd, temporary);
    ok = ok && ::fsync(file.fd) == 0;
    ok = (::close(file.fd) == 0) && ok;
    file.fd = -1;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return why::unwritable;
    }
    syncDirectoryOf(target);
    return nullptr;
}

}  // namespace vimbra::io
