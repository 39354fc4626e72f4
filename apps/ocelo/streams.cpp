/*
 * Gives inputs and outputs that are not regular files a name that the library can open, and hides
 * those names in messages. An input from standard input, a FIFO or a device is copied to an
 * unnamed scratch file; an output for "-" goes to a scratch directory first and is then copied
 * out. Both register their scratch name in one shared list, which withShownNames applies to
 * messages. Standard input is claimed before it is read, by images and the --list alike, so a
 * second use fails instead of finding it drained.
 */
#include "streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "args.h"
#include "console.h"
#include "ocelo.h"
#include "scratch.h"

namespace cli {

namespace {

// The scratch names that messages should not show, and what they stand for.
class ShownNames {
public:
    // Names are added but not taken out, so a message made after its scratch file is gone still
    // reads well. With the shorter name first, /proc/self/fd/12 could turn into "(stdin)2".
    void add(const std::string& scratch, const std::string& shown) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.emplace_back(scratch, shown);
        // Longest first: /proc/self/fd/12 before /proc/self/fd/1.
        std::sort(names_.begin(), names_.end(),
                  [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    std::string apply(std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [scratch, shown] : names_) {
            // The search goes on behind the inserted text, so a shown name that contains the
            // scratch name cannot be replaced again without end.
            for (size_t at = 0; (at = message.find(scratch, at)) != std::string::npos; at += shown.size()) {
                message.replace(at, scratch.size(), shown);
            }
        }
        return message;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> names_;
};

// Built on the first call, which C++ makes safe when several threads arrive together.
ShownNames& shownNames() {
    static ShownNames instance;
    return instance;
}

// Guards the purpose below, which nothing here empties again: a claim holds until the program
// ends.
std::mutex standard_input_mutex;
std::string standard_input_purpose;  // empty while it is not taken

// Reads `from` into a new unnamed scratch file, at most kLargestInputBytes.
std::string copyToScratch(int from, const std::string& shown) {
    // Not closed on return, because the name handed back reaches the file only through this
    // descriptor.
    const int to = unnamedScratchFile();
    uint64_t total = 0;
    static constexpr size_t kChunk = 1 << 16;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure("cannot read " + shown + ": " + reasonOf(errno));
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        // Checked before the chunk is written. An input of exactly the limit passes; one byte more
        // is refused.
        if (total > kLargestInputBytes) {
            throw Failure(shown + " is larger than any image this program reads (2 GiB and 1 MiB); "
                          "it was not read further");
        }
        // A write may take only part of the chunk, so the rest is offered again from where it
        // stopped.
        for (ssize_t at = 0; at < got;) {
            const ssize_t put = ::write(to, buffer.data() + at, static_cast<size_t>(got - at));
            if (put < 0 && errno == EINTR) continue;
            // A write of 0 bytes sets no errno, so it is reported as an I/O error rather than with
            // a stale reason; it would otherwise loop for ever.
            if (put <= 0) {
                throw Failure("cannot keep a copy of " + shown + " in " + scratchBase() + ": " +
                              reasonOf(put < 0 ? errno : EIO));
            }
            at += put;
        }
    }
    const std::string name = nameOfDescriptor(to);
    shownNames().add(name, shown);
    return name;
}

}  // namespace

void claimStandardInput(const std::string& purpose) {
    // The test and the assignment share one lock, so two threads cannot both take standard input.
    // The purpose must not be empty, or the claim would go unnoticed.
    std::lock_guard<std::mutex> lock(standard_input_mutex);
    if (!standard_input_purpose.empty()) {
        throw UsageError("standard input (-) can be read only once: it is " + standard_input_purpose + " already");
    }
    standard_input_purpose = purpose;
}

std::string readableName(const std::string& name) {
    if (name == "-") {
        claimStandardInput("an image");
        return copyToScratch(STDIN_FILENO, shownName(name));
    }
    struct stat info {};
    // Regular files, directories and names that stat cannot find go to the library unchanged, so
    // that it reports any trouble itself.
    if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return name;
    // Opening a FIFO waits here until some process opens it for writing.
    const int from = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return name;  // the library says why
    // The source is closed whether the copy succeeds or throws; the copy has a descriptor of its
    // own.
    try {
        const std::string copy = copyToScratch(from, name);
        ::close(from);
        return copy;
    } catch (...) {
        ::close(from);
        throw;
    }
}

std::vector<std::string> listedNames(const std::string& list) {
    int fd = STDIN_FILENO;
    const std::string shown = list == "-" ? "standard input" : list;
    if (list == "-") {
        claimStandardInput("the --list");
    } else if ((fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        throw Failure("--list: cannot read " + shown + ": " + reasonOf(errno));
    }
    std::string text;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // The failed read is tested first, since a negative count cast to size_t would be huge.
        if (got < 0 || text.size() + static_cast<size_t>(got) > kLargestInputBytes) {
            // Taken before close, which may change errno. A list that is too long has no system
            // error, so it borrows EFBIG.
            const int error = got < 0 ? errno : EFBIG;
            if (fd != STDIN_FILENO) ::close(fd);
            throw Failure("--list: cannot read " + shown + ": " + reasonOf(error));
        }
        if (got == 0) break;
        text.append(buffer.data(), static_cast<size_t>(got));
    }
    if (fd != STDIN_FILENO) ::close(fd);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // Without a further newline, find gives npos and min turns it into the end of the text.
        // "a\n\nb\n" gives "a", "" and "b": empty lines stay, but the last newline adds none.
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string shownName(const std::string& name) { return name == "-" ? "(stdin)" : name; }

std::string withShownNames(const std::string& message) { return shownNames().apply(message); }

std::string outputSuffix(const std::string& name, const std::string& format) {
    return isStandardStream(name) ? format : sufixo(name);
}

void writeOutput(const std::string& name, const std::string& format,
                 const std::function<void(const std::string& path)>& write) {
    if (!isStandardStream(name)) {
        write(name);
        return;
    }
    // Refused before a scratch directory is made or any encoding starts.
    if (format.empty()) throw UsageError("writing to standard output (-) needs --format SUFFIX (png, pgm, img, ...)");
    int written = -1;
    {
        ScratchDirectory dir;
        const std::string path = dir.path() + "/image." + format;
        // Registered before the write, so that an error from the encoder already names "(stdout)".
        shownNames().add(path, "(stdout)");
        write(path);
        // Must be opened inside this block: the directory goes at its end, and an open descriptor
        // keeps the bytes of a removed file readable.
        written = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (written < 0) throw Failure("cannot read back the image for standard output: " + reasonOf(errno));
    }
    // Only the descriptor holds the image now.
    std::vector<char> buffer(1 << 16);
    // Nothing reaches standard output until the image has been written whole, so a failed encoder
    // leaves no partial image there. The descriptor is closed even when emit throws.
    try {
        for (;;) {
            const ssize_t got = ::read(written, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw Failure("cannot read back the image for standard output: " + reasonOf(errno));
            if (got == 0) break;
            emit(Stream::Output, buffer.data(), static_cast<size_t>(got));
        }
    } catch (...) {
        ::close(written);
        throw;
    }
    ::close(written);
}

}  // namespace cli
