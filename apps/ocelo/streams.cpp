#include "streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "args.h"
#include "ocelo.h"
#include "sniff.h"

namespace cli {

namespace {

// One scratch directory per run, removed with everything in it at exit.
class Scratch {
public:
    ~Scratch() {
        for (const std::string& f : files_) std::remove(f.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }

    // The input a scratch copy stands for, as messages should name it.
    void remember(const std::string& copy, const std::string& shown) {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.emplace_back(copy, shown);
    }

    std::string renamed(std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [copy, shown] : shown_) {
            for (size_t at; (at = message.find(copy)) != std::string::npos;) message.replace(at, copy.size(), shown);
        }
        return message;
    }

    std::string newFile(const std::string& suffix) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dir_.empty()) {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/ocelo-XXXXXX";
            std::vector<char> text(pattern.begin(), pattern.end());
            text.push_back('\0');
            if (!::mkdtemp(text.data())) throw Failure("cannot make a scratch directory for standard input");
            dir_ = text.data();
        }
        files_.push_back(dir_ + "/" + std::to_string(files_.size()) + "." + suffix);
        return files_.back();
    }

private:
    std::mutex mutex_;
    std::string dir_;
    std::vector<std::string> files_;
    std::vector<std::pair<std::string, std::string>> shown_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Larger inputs than any image file the readers take are refused before
// they fill the disk.
constexpr uint64_t kMostInputBytes = uint64_t{4} << 30;

// The bytes go straight to the scratch file; the first ones tell its suffix.
std::string copyToScratch(std::FILE* in, const std::string& shown) {
    unsigned char head[64];
    const size_t head_size = std::fread(head, 1, sizeof head, in);
    const std::string name = scratch().newFile(suffixOfFormat(formatOfBytes(head, head_size)));
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) throw Failure("cannot keep a copy of " + shown);
    bool ok = std::fwrite(head, 1, head_size, out) == head_size;
    uint64_t total = head_size;
    unsigned char buffer[65536];
    for (size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        total += got;
        ok = total <= kMostInputBytes && std::fwrite(buffer, 1, got, out) == got;
    }
    const bool read_failed = std::ferror(in) != 0;
    ok = std::fclose(out) == 0 && ok;
    if (read_failed) throw Failure("cannot read " + shown);
    if (total > kMostInputBytes) throw Failure(shown + " is larger than any image this program reads");
    if (!ok) throw Failure("cannot keep a copy of " + shown);
    scratch().remember(name, shown);
    return name;
}

}  // namespace

std::string readableName(const std::string& name) {
    if (name == "-") {
        static bool taken = false;
        if (taken) throw UsageError("standard input (-) can be read only once");
        taken = true;
        return copyToScratch(stdin, shownName(name));
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return name;
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return name;  // the library says why
    const std::string copy = copyToScratch(in, name);
    std::fclose(in);
    return copy;
}

std::string shownName(const std::string& name) { return name == "-" ? "(stdin)" : name; }

std::string withShownNames(const std::string& message) { return scratch().renamed(message); }

std::string outputSuffix(const std::string& name, const std::string& format) {
    return isStandardStream(name) ? format : sufixo(name);
}

void writeOutput(const std::string& name, const std::string& format,
                 const std::function<void(const std::string& path)>& write) {
    if (!isStandardStream(name)) {
        write(name);
        return;
    }
    if (format.empty()) throw UsageError("writing to standard output (-) needs --format SUFFIX (png, pgm, img, ...)");
    const std::string path = scratch().newFile(format);
    write(path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fflush(stdout);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        throw Failure("cannot write to standard output");
    }
}

}  // namespace cli
