// The subcommands: each one's syntax, its help and the function that runs it.
#pragma once

#include <vector>

#include "args.h"

namespace cli {

struct Command {
    const char* name;
    const char* summary;  // one line for the list of subcommands
    const char* usage;    // the synopsis after "usage: ocelo "
    const char* details;  // the rest of --help
    Syntax syntax;
    int (*run)(const Args& args);  // the exit status
};

// One list per family, in the order of `ocelo --help`.
std::vector<Command> matchCommands();    // ncc, multncc
std::vector<Command> filterCommands();   // conv, spomf, canny, gauss
std::vector<Command> circleCommands();   // circles
std::vector<Command> pyramidCommands();  // pyramid, p2i
std::vector<Command> fileCommands();     // convert, info, show
std::vector<Command> demoCommands();     // demo

}  // namespace cli
