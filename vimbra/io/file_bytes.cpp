#include "file_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace vimbra::io {

namespace {

// Closes the file when the reader leaves, whichever way.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// Opens for reading; a directory counts as unreadable.
Fail openForReading(const std::string& name, std::FILE*& file, uint64_t& size_hint) {
    file = std::fopen(name.c_str(), "rb");
    if (!file) return (errno == ENOENT || errno == ENOTDIR) ? why::missing : why::unreadable;
    struct stat info;
    size_hint = 0;
    if (fstat(fileno(file), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return why::unreadable;
        if (S_ISREG(info.st_mode) && info.st_size > 0) size_hint = static_cast<uint64_t>(info.st_size);
    }
    return nullptr;
}

}  // namespace

Fail readWholeFile(const std::string& name, std::vector<uint8_t>& out) {
    std::FILE* file = nullptr;
    uint64_t size_hint = 0;
    const Fail opened = openForReading(name, file, size_hint);
    FileCloser closer{file};
    if (opened) return opened;
    if (size_hint > kMaxFileBytes) return why::too_large;

    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size_hint));
    const size_t chunk = size_t{1} << 20;
    for (;;) {
        const size_t have = bytes.size();
        if (have > kMaxFileBytes) return why::too_large;
        bytes.resize(have + chunk);
        const size_t got = std::fread(bytes.data() + have, 1, chunk, file);
        bytes.resize(have + got);
        if (got < chunk) break;
    }
    if (std::ferror(file)) return why::unreadable;
    if (bytes.size() > kMaxFileBytes) return why::too_large;
    out.swap(bytes);
    return nullptr;
}

bool readFilePrefix(const std::string& name, size_t limit, std::vector<uint8_t>& out, uint64_t& file_size) {
    std::FILE* file = nullptr;
    uint64_t size_hint = 0;
    const Fail opened = openForReading(name, file, size_hint);
    FileCloser closer{file};
    if (opened) return false;
    std::vector<uint8_t> bytes(limit);
    const size_t got = std::fread(bytes.data(), 1, limit, file);
    if (std::ferror(file)) return false;
    bytes.resize(got);
    out.swap(bytes);
    file_size = size_hint > got ? size_hint : got;
    return true;
}

Fail writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return why::unwritable;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    return ok ? nullptr : why::unwritable;
}

}  // namespace vimbra::io
