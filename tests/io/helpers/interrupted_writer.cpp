// Writes two large images again and again until it is stopped: each over
// an existing target and under a new name, for the test that interrupts it
// with signals and counts what is left in the directory.
//
//   interrupted_writer DIR
//
// Writes DIR/target.pfm (a 5000 x 5000 grey image: 100 MB of floats) and
// DIR/target.png when they are missing, then "r" to standard output; then
// loops writing both targets and DIR/new-PID-K.pfm and .png, with "c" after
// each round. OpenCV's threads are turned off: the library holds the
// signals back in the writing thread while a new file has a temporary
// name, and a single-threaded program has no other thread to take them.
#include <unistd.h>

#include <opencv2/core.hpp>
#include <string>

#include "ocelo.h"

namespace {

IMGGRY largeGrey(int rows, int cols) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>((i * 7 + j * 13 + (i * j) % 11) & 0xFF);
    return image;
}

bool say(char letter) { return ::write(1, &letter, 1) == 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    cv::setNumThreads(0);
    const std::string dir = argv[1];
    const IMGGRY floats = largeGrey(5000, 5000);
    const IMGGRY picture = largeGrey(2000, 2000);
    const std::string pfm = dir + "/target.pfm", png = dir + "/target.png";
    if (::access(pfm.c_str(), F_OK) != 0) zkImp(floats, pfm);
    if (::access(png.c_str(), F_OK) != 0) zkImp(picture, png);
    if (!say('r')) return 3;
    const std::string fresh = dir + "/new-" + std::to_string(::getpid()) + "-";
    for (int round = 0; round < 1000; ++round) {
        zkImp(floats, pfm);
        zkImp(floats, fresh + std::to_string(round) + ".pfm");
        zkImp(picture, png);
        zkImp(picture, fresh + std::to_string(round) + ".png");
        if (!say('c')) return 3;
    }
    return 0;
}
