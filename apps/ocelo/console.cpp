#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>


#if defined(__SANITIZE_ADDRESS__)
#define OCELO_CLI_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OCELO_CLI_SANITIZED 1
#endif
#endif
#ifdef OCELO_CLI_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace cli {

namespace {

// The standard error the command was given; 2 until it is separated.
int messages_fd = STDERR_FILENO;

// Every byte, through interruptions and short writes; errno tells why not.
bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// An uncaught exception is a fault of this program: say so where the user
// reads, since descriptor 2 leads nowhere.
[[noreturn]] void onTerminate() {
    static const char kText[] = "ocelo: internal error: terminated by an uncaught exception\n";
    writeAll(messages_fd, kText, sizeof kText - 1);
    std::abort();
}

}  // namespace

void prepareStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int taken = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (taken >= 0 && taken != fd) {
            ::dup2(taken, fd);
            ::close(taken);
        }
    }
    const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept < 0 || null < 0) {
        // No standard error to keep (it was closed) or no /dev/null: the
        // command's messages stay on descriptor 2.
        if (kept >= 0) ::close(kept);
        if (null >= 0) ::close(null);
        return;
    }
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    messages_fd = kept;
#ifdef OCELO_CLI_SANITIZED
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(kept)));
#endif
    std::set_terminate(onTerminate);
}

void emit(Stream stream, const void* bytes, size_t size) {
    const int fd = stream == Stream::Output ? STDOUT_FILENO : messages_fd;
    if (writeAll(fd, static_cast<const char*>(bytes), size)) return;
    const int error = errno;
    throw StreamFailure(std::string("cannot write to ") +
                  (stream == Stream::Output ? "standard output" : "standard error") + ": " + reasonOf(error));
}

void emit(Stream stream, const std::string& text) { emit(stream, text.data(), text.size()); }

void tell(const std::string& line) {
    const std::string text = !line.empty() && line.back() == '\n' ? line : line + "\n";
    writeAll(messages_fd, text.data(), text.size());
}

std::string closeOutput() {
    if (::close(STDOUT_FILENO) == 0 || errno == EINTR) return "";
    // A standard output closed before the run was never written to; one
    // that was written to has failed already.
    if (errno == EBADF) return "";
    return reasonOf(errno);
}

std::string reasonOf(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? text : "error " + std::to_string(error);
}

}  // namespace cli
