/*
 * Tests whether a window can be opened by making the connection the toolkit would need and closing
 * it again. The platform list comes from QT_QPA_PLATFORM, or is X11 alone when that is unset or
 * empty. Its entries are tried from left to right until one answers, and only a success is
 * remembered.
 */
#include "display.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ocelo {

namespace {

// Opening the display as the toolkit will, authorisation included, is the
// only test that the toolkit then agrees with.
bool xServerReachable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    Display* connection = XOpenDisplay(display);
    if (!connection) return false;
    XCloseDisplay(connection);
    return true;
}

bool waylandReachable() {
    const char* socket_name = std::getenv("WAYLAND_DISPLAY");
    std::string path = socket_name && *socket_name ? socket_name : "wayland-0";
    // A relative socket name lies in the runtime directory, so "wayland-0" becomes
    // XDG_RUNTIME_DIR/wayland-0; an absolute path is used as it is.
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // The path must leave room for its closing NUL, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Qt tries the platforms of QT_QPA_PLATFORM in turn ("wayland;xcb"), each
// with options after a colon; without it, X11.
bool platformReachable(const std::string& platform) {
    const std::string plugin = platform.substr(0, platform.find(':'));
    if (plugin.empty() || plugin == "xcb") return xServerReachable();
    // A prefix test, so that variants such as "wayland-egl" count too.
    if (plugin.compare(0, 7, "wayland") == 0) return waylandReachable();
    return true;
}

}  // namespace

bool displayReachable() {
    static bool reached = false;
    if (reached) return true;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string platforms = chosen && *chosen ? chosen : "xcb";
    size_t start = 0;
    for (;;) {
        const size_t end = platforms.find(';', start);
        // For "wayland;xcb" the first turn takes characters 0 to 6 and the next starts at 8. At
        // the last entry `end` is npos, and substr cuts the huge count at the string's end.
        if (platformReachable(platforms.substr(start, end - start))) return reached = true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace ocelo
