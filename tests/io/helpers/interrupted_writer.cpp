// Writes two large images again and again until it is stopped, for the test
// that interrupts the writes with signals and counts what is left in the
// directory.
//
//   interrupted_writer DIR
//
// Makes a 5000 x 5000 grey image (100 MB of floats as .pfm) and a 2000 x
// 2000 one (.png), writes DIR/target.pfm and DIR/target.png when they are
// missing, then, for each "f" read from standard input, forks a writer and
// prints "pPID\n"; the writer writes both targets again and new files
// DIR/new-PID-K.pfm and .png, round after round, printing "c" after each.
// When the writer has ended, "eSIGNAL\n" follows (0 when no signal ended
// it). Forking from one prepared process keeps the start of each writer
// short. OpenCV's threads are turned off: the library holds the signals
// back in the writing thread while a new file has a temporary name, and a
// single-threaded writer has no other thread to take them.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <string>

#include "ocelo.h"

namespace {

// Bands of grey, filled a row at a time.
IMGGRY largeGrey(int rows, int cols) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i) std::memset(image.row(i), (i * 7) & 0xFF, static_cast<size_t>(cols));
    return image;
}

bool say(const std::string& text) { return ::write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size()); }

[[noreturn]] void writeForever(const IMGGRY& floats, const IMGGRY& picture, const std::string& dir) {
    const std::string pfm = dir + "/target.pfm", png = dir + "/target.png";
    const std::string fresh = dir + "/new-" + std::to_string(::getpid()) + "-";
    for (int round = 0; round < 1000; ++round) {
        zkImp(floats, pfm);
        zkImp(floats, fresh + std::to_string(round) + ".pfm");
        zkImp(picture, png);
        zkImp(picture, fresh + std::to_string(round) + ".png");
        if (!say("c")) break;
    }
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    cv::setNumThreads(0);
    const std::string dir = argv[1];
    const IMGGRY floats = largeGrey(5000, 5000);
    const IMGGRY picture = largeGrey(2000, 2000);
    if (::access((dir + "/target.pfm").c_str(), F_OK) != 0) zkImp(floats, dir + "/target.pfm");
    if (::access((dir + "/target.png").c_str(), F_OK) != 0) zkImp(picture, dir + "/target.png");
    char command = 0;
    while (::read(0, &command, 1) == 1 && command == 'f') {
        const pid_t writer = ::fork();
        if (writer < 0) return 3;
        if (writer == 0) writeForever(floats, picture, dir);
        if (!say("p" + std::to_string(writer) + "\n")) return 3;
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (!say("e" + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "\n")) return 3;
    }
    return 0;
}
