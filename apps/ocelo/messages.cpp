/*
 * Turns a caught failure into an exit status and an English sentence, and tells whether a window
 * can be opened. complaintOf is the way in: it picks the wording by the exception's type, keeps
 * the library's or OpenCV's own text in parentheses, and passes the result through withShownNames
 * last, so the wording before it may use names as they come. A file that was not read is looked at
 * again on disk, so its sentence describes it as it is when reported. The display check stands
 * apart from this and only tries connections.
 */
#include "messages.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "args.h"
#include "ocelo.h"
#include "sniff.h"
#include "streams.h"

namespace cli {

namespace {

std::string withLibrary(const std::string& sentence, const std::string& library) {
    return sentence + " (" + library + ")";
}

std::string explainOpenCV(const cv::Exception& e) {
    // what() is OpenCV's longer text, with the code and the place around the message, so it serves
    // only when err is empty.
    const std::string said = e.err.empty() ? std::string(e.what()) : e.err;
    return withLibrary(zkFraseOpenCV(said, e.code), "OpenCV: " + said);
}

}  // namespace

std::string explainLibraryMessage(const std::string& message) {
    const FRASE_ERRO read = zkFraseErro(message, "--max-memory");
    // A file that was not read is told from its own bytes: none, a
    // directory, not an image, or a known format but damaged.
    const std::string sentence = read.file_tells ? whyUnreadable(read.file) : read.sentence;
    // The parts come out as "sentence: file: reason"; an empty reason takes its colon with it.
    if (read.file.empty()) return sentence;
    return sentence + ": " + read.file + (read.reason.empty() ? "" : ": " + read.reason);
}

std::string whyUnreadable(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        // ENOTDIR means that a part of the path before the last is not a directory, so the name
        // leads to nothing either.
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : "the file cannot be opened for reading";
    }
    if (S_ISDIR(info.st_mode)) return "a directory, not an image";
    std::ifstream in(name, std::ios::binary);
    // stat needs no permission to read the file itself, so an unreadable one gets past it and is
    // caught here.
    if (!in) return "the file cannot be opened for reading";
    unsigned char head[64] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than 64 bytes leaves the stream in a failed state, yet gcount still tells how
    // many bytes came.
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) return "an empty file, not an image";
    const char* format = formatOfBytes(head, got);
    if (!format) return "not an image";
    // Only the signature was looked at: that the rest is damaged follows from the caller's reader
    // having failed on the file.
    return std::string("a known format (") + format + "), but damaged or cut short";
}

std::string noDisplayMessage(const std::string& what) {
    return "no display to show " + what +
           " on (DISPLAY is not set or its server cannot be reached; "
           "write the image to a file instead)";
}

namespace {

// Whether the X server that DISPLAY names accepts a connection: the window
// system would otherwise end the process when a window is opened.
bool xServerAnswers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    // The screen after the dot is dropped: "box:10.0" gives host "box" and number "10". Without a
    // dot the count stays huge, and substr takes all that is left.
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        // Linux X servers may listen on an abstract name, which has no file, as well as on the
        // socket file; either one answering is enough.
        for (bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // An abstract name starts with a zero byte, which address{} has already put there.
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(),
                        std::min(path.size(), sizeof address.sun_path - 1 - offset));
            // An abstract name is exactly the bytes counted, so a zero counted after it would make
            // it another name; a file's path counts its final zero. For display 0 the path has 17
            // characters, and with sun_path at offset 2 both forms come to 20.
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
            ::close(fd);
            if (ok) return true;
        }
        return false;
    }
    // The family stays unspecified, so a host's IPv4 and IPv6 addresses are both tried, up to the
    // first that connects.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display n of an X server listens on TCP port 6000 + n, so number "10" gives 6010.
    const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A DISPLAY that is set decides alone: if its server does not answer, WAYLAND_DISPLAY is not
    // consulted. Wayland's is only checked for being set, not connected to.
    if (x && *x) return xServerAnswers(x);
    return wayland && *wayland;
}

namespace {

// The first handler that fits wins, so std::exception has to stay last, after cv::Exception and
// std::bad_alloc, which derive from it. Status 2 is kept for UsageError; the other handlers give
// 1.
Complaint complaintAbout(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UsageError& e) {
        return {2, e.what()};
    } catch (const Failure& e) {
        return {1, e.what()};
    } catch (const Erro& e) {
        // The detail goes only into the parentheses; the sentence is found from what() alone.
        const std::string said = e.detail().empty() ? e.what() : std::string(e.what()) + " " + e.detail();
        return {1, withLibrary(explainLibraryMessage(e.what()), said)};
    } catch (const cv::Exception& e) {
        return {1, explainOpenCV(e)};
    } catch (const std::bad_alloc&) {
        return {1, "not enough memory"};
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
    return {1, "an unknown failure"};
}

}  // namespace

Complaint complaintOf(std::exception_ptr error) {
    Complaint c = complaintAbout(error);
    c.message = withShownNames(c.message);
    return c;
}

}  // namespace cli
