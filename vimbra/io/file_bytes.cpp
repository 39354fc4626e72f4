#include "file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "descriptor.h"

namespace vimbra::io {

namespace {

// Opens for reading; a directory counts as unreadable. `regular_size` is the
// length of a regular file, 0 for anything else.
FileFail openForReading(const std::string& name, Descriptor& file, uint64_t& regular_size) {
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return {(errno == ENOENT || errno == ENOTDIR) ? why::missing : why::unreadable, errno};
    struct stat info;
    regular_size = 0;
    if (::fstat(file.fd, &info) != 0) return {why::unreadable, errno};
    if (S_ISDIR(info.st_mode)) return {why::unreadable, EISDIR};
    if (S_ISREG(info.st_mode) && info.st_size > 0) regular_size = static_cast<uint64_t>(info.st_size);
    return {};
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

FileFail readWholeFile(const std::string& name, FileBytes& out, uint64_t cap) {
    Descriptor file;
    uint64_t regular_size = 0;
    if (FileFail f = openForReading(name, file, regular_size)) return f;
    if (regular_size > cap) return {why::too_large};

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
        return {why::too_large, ENOMEM};
    }
    const size_t room = std::min(limit, bytes.reserved_);
    for (;;) {
        // A regular file that fills its room has grown while it was read.
        if (bytes.size_ == room) return {why::too_large};
        const size_t want = std::min(room - bytes.size_, kReadChunk);
        const ssize_t got = readSome(file.fd, bytes.base_ + bytes.size_, want);
        if (got < 0) return {why::unreadable, errno};
        if (got == 0) break;
        bytes.size_ += static_cast<size_t>(got);
        if (bytes.size_ > cap) return {why::too_large};
    }
    // Give back the address space past the bytes read.
    const size_t kept = std::max(pageRounded(bytes.size_), pageRounded(1));
    if (kept < bytes.reserved_ && ::munmap(bytes.base_ + kept, bytes.reserved_ - kept) == 0) bytes.reserved_ = kept;
    out = std::move(bytes);
    return {};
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

}  // namespace vimbra::io
