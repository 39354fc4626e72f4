// convert, info and show: image files as files.
#include <cstdlib>
#include <string>

#include "commands.h"
#include "output.h"
#include "picture.h"

namespace cli {

namespace {

int runConvert(const Args& args) {
    writePicture(readPicture(args.positionals()[0]), args.positionals()[1]);
    return 0;
}

int runInfo(const Args& args) {
    const Picture picture = readPicture(args.positionals()[0]);
    Table table({"rows", "cols", "kind", "code"});
    table.add({integer(picture.rows()), integer(picture.cols()), kindName(picture.kind), integer(picture.code)});
    table.print(args.flag("--pretty"));
    return 0;
}

std::string lastComponent(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

int runShow(const Args& args) {
    const std::string& name = args.positionals()[0];
    // Without a display the window system would end the process itself.
    if (!haveDisplay()) throw Failure("no display to show " + name + " on (DISPLAY is not set)");
    const Picture picture = readPicture(name);
    const std::string title = lastComponent(name);
    constexpr int kWaitThenClose = 3;
    if (picture.kind == Kind::Colour) {
        zkMostra(picture.colour, kWaitThenClose, title);
    } else if (picture.kind == Kind::Binary) {
        zkMostra(picture.binary, kWaitThenClose, title);
    } else if (picture.kind == Kind::Float) {
        zkMostra(IMGGRY(picture.values), kWaitThenClose, title);
    } else {
        zkMostra(picture.grey, kWaitThenClose, title);
    }
    return 0;
}

}  // namespace

std::vector<Command> fileCommands() {
    return {
        {"convert", "an image file to another format", "convert IN OUT",
         "Reads IN in any format the library or OpenCV reads (zkLe) and writes OUT in\n"
         "the format of its suffix (zkImp), keeping the pixel kind: grey, colour,\n"
         "binary or float (float data stays exact in .img, .txt and .mat).",
         Syntax{{}, 2, 2}, runConvert},
        {"info", "an image file's size, kind and type code", "info FILE [--pretty]",
         "Prints one line: rows cols kind code. kind is grey, colour, binary or float;\n"
         "code is the file's TipoImg code (0 for formats only OpenCV reads, such as\n"
         "PNG, whose kind is colour when any pixel's channels differ, else grey).",
         Syntax{{{"--pretty", false}}, 1, 1}, runInfo},
        {"show", "an image file in a window", "show FILE",
         "Shows FILE in a window titled with its last path component; any key closes\n"
         "it (h also writes hardcopy.png in the current directory). Needs a display.",
         Syntax{{}, 1, 1}, runShow},
    };
}

}  // namespace cli
