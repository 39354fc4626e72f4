// ocelo: the library's operations from the command line. Subcommands are
// dispatched here; errors become messages and exit statuses: 1 for a
// failure (the library's own message when it reported one), 2 for a usage
// error.
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "messages.h"
#include "ocelo.h"

#ifndef OCELO_VERSION
#define OCELO_VERSION "unknown"
#endif

namespace {

using cli::Command;

std::vector<Command> allCommands() {
    std::vector<Command> all;
    for (auto family : {cli::matchCommands, cli::filterCommands, cli::circleCommands, cli::pyramidCommands,
                        cli::fileCommands, cli::demoCommands}) {
        for (Command& c : family()) all.push_back(std::move(c));
    }
    return all;
}

void listCommands(std::FILE* out) {
    std::fprintf(out,
                 "usage: ocelo SUBCOMMAND [ARGUMENTS] (ocelo SUBCOMMAND --help for its own)\n"
                 "       ocelo --version\n\nsubcommands:\n");
    for (const Command& c : allCommands()) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
}

void printUsage(const Command& c, std::FILE* out) { std::fprintf(out, "usage: ocelo %s\n", c.usage); }

void printHelp(const Command& c) {
    printUsage(c, stdout);
    std::printf("\n%s\n", c.details);
}

bool asksForHelp(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "--") return false;
        if (w == "--help" || w == "-h") return true;
    }
    return false;
}

int run(const Command& c, const std::vector<std::string>& words) {
    try {
        const cli::Args args(c.syntax, words, c.name);
        // The subcommands that work on several inputs in parallel bound
        // their threads with --threads.
        if (args.has("--threads")) cv::setNumThreads(args.integer("--threads", 0, 1, 1024));
        const int status = c.run(args);
        std::fflush(stdout);
        return status;
    } catch (...) {
        const cli::Complaint complaint = cli::complaintOf(std::current_exception());
        std::fflush(stdout);
        std::fprintf(stderr, "ocelo %s: %s\n", c.name, complaint.message.c_str());
        if (complaint.status == 2) printUsage(c, stderr);
        return complaint.status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Errors reach the user as this program's messages; OpenCV's own
    // warnings (a reader probing a missing file) would only repeat them.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        listCommands(stderr);
        return 2;
    }
    const std::string& name = words[0];
    if (name == "--version" || name == "version") {
        std::printf("ocelo %s\n", OCELO_VERSION);
        return 0;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        if (words.size() < 2) {
            listCommands(stdout);
            return 0;
        }
        for (const Command& c : allCommands()) {
            if (words[1] == c.name) {
                printHelp(c);
                return 0;
            }
        }
        std::fprintf(stderr, "ocelo: unknown subcommand '%s'\n", words[1].c_str());
        listCommands(stderr);
        return 2;
    }
    for (const Command& c : allCommands()) {
        if (name != c.name) continue;
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        if (asksForHelp(rest)) {
            printHelp(c);
            return 0;
        }
        return run(c, rest);
    }
    std::fprintf(stderr, "ocelo: unknown subcommand '%s'\n", name.c_str());
    listCommands(stderr);
    return 2;
}
