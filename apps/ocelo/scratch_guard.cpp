/*
 * Runs a second process that removes the command's scratch directories when the command dies
 * without doing so, even by SIGKILL, which no handler can catch. The command sends a sign, a path
 * and a newline over a socket, and runScratchGuard, in the other process, keeps the set of paths
 * announced but not released. End of input means the command is gone, and what is left in the set
 * is removed.
 */
#include "scratch_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include "scratch.h"

extern char** environ;

namespace cli {

const char* const kScratchGuardArgument = "--scratch-guard";

namespace {

std::mutex guard_mutex;
int guard_socket = -1;
bool guard_tried = false;

// The guard's standard input is its end of a socket pair: writes to a
// guard that has died fail with EPIPE (MSG_NOSIGNAL) instead of raising
// SIGPIPE in the command.
void startGuard() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    // The copy made by dup2 is not close-on-exec, so it survives as standard input. A copy of
    // ends[0] left in the guard would keep it from ever seeing end of input.
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The guard starts with no signal blocked or ignored, and in its own session, so a Ctrl-C at
    // the terminal does not reach it.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char program[] = "ocelo";
    char argument[64];
    std::snprintf(argument, sizeof argument, "%s", kScratchGuardArgument);
    char* argv[] = {program, argument, nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, "/proc/self/exe", &files, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    // On success ends[0] stays open: the kernel closes it when the command ends, however that
    // happens, and this is the guard's cue.
    if (started) {
        guard_socket = ends[0];
    } else {
        ::close(ends[0]);
    }
}

void tellGuard(char sign, const std::string& path) {
    std::lock_guard<std::mutex> lock(guard_mutex);
    // Starting is tried once. With no guard, or after it has died, calls return quietly and the
    // command goes on.
    if (!guard_tried) {
        guard_tried = true;
        startGuard();
    }
    if (guard_socket < 0) return;
    const std::string line = sign + path + "\n";
    // A send may take part of a line; the mutex keeps other threads' lines from landing in
    // between.
    for (size_t at = 0; at < line.size();) {
        const ssize_t put = ::send(guard_socket, line.data() + at, line.size() - at, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ::close(guard_socket);
            guard_socket = -1;
            return;
        }
        at += static_cast<size_t>(put);
    }
}

// Only what the command makes: a directory of this user whose name is
// "ocelo-" and twelve characters.
bool isScratchDirectory(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // lstat does not follow links, so a symbolic link is refused, as is a path announced but never
    // made.
    struct stat info {};
    return leaf.size() == 18 && leaf.compare(0, 6, "ocelo-") == 0 && ::lstat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

}  // namespace

void guardDirectory(const std::string& path) { tellGuard('+', path); }

void releaseDirectory(const std::string& path) { tellGuard('-', path); }

int runScratchGuard() {
    std::set<std::string> told;
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(chunk, static_cast<size_t>(got));
        // A read may end mid-line, so the unfinished tail waits in pending. In "+/tmp/x\n" the
        // newline is at 7 and substr(1, 6) gives "/tmp/x".
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string path = pending.substr(1, end - 1);
            if (pending[0] == '+') told.insert(path);
            if (pending[0] == '-') told.erase(path);
        }
    }
    for (const std::string& path : told) {
        if (isScratchDirectory(path)) removeDirectory(path.c_str());
    }
    return 0;
}

}  // namespace cli
