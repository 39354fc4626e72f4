// ocelo: the library's operations from the command line. Subcommands are
// dispatched here; errors become messages and exit statuses: 1 for a
// failure (the library's own message when it reported one, a result that
// could not be written), 2 for a usage error.
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "budget.h"
#include "commands.h"
#include "console.h"
#include "messages.h"
#include "ocelo.h"
#include "report.h"
#include "scratch.h"
#include "scratch_guard.h"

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

std::string commandList() {
    std::string text =
        "usage: ocelo SUBCOMMAND [ARGUMENTS] (ocelo SUBCOMMAND --help for its own)\n"
        "       ocelo --version\n\nsubcommands:\n";
    for (const Command& c : allCommands()) {
        std::string name = c.name;
        name.resize(std::max<size_t>(name.size(), 9), ' ');
        text += "  " + name + " " + c.summary + "\n";
    }
    return text;
}

std::string usageOf(const Command& c) { return std::string("usage: ocelo ") + c.usage; }

std::string helpOf(const Command& c) { return usageOf(c) + "\n\n" + c.details + "\n"; }

bool asksForHelp(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "--") return false;
        if (w == "--help" || w == "-h") return true;
    }
    return false;
}

bool isStreamFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const cli::StreamFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

int run(const Command& c, const std::vector<std::string>& words) {
    bool json = false;
    cli::Stream results = cli::Stream::Output;
    try {
        // Every subcommand takes --max-memory, the library's limit for the run.
        cli::Syntax syntax = c.syntax;
        syntax.options.push_back({"--max-memory", true});
        const cli::Args args(syntax, words, c.name);
        json = args.flag("--json");
        if (args.text("--out", "") == "-" || args.text("--draw", "") == "-") results = cli::Stream::Messages;
        // The subcommands that work on several inputs in parallel bound
        // their threads with --threads.
        if (args.has("--threads")) cv::setNumThreads(args.integer("--threads", 0, 1, 1024));
        cli::applyMemoryOption(args);
        return c.run(args);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const cli::Complaint complaint = cli::complaintOf(error);
        cli::tell(std::string("ocelo ") + c.name + ": " + complaint.message);
        if (complaint.status == 2) cli::tell(usageOf(c));
        // --json promises one document, a failed run's too; a usage error
        // prints none.
        if (complaint.status == 1 && json && !isStreamFailure(error)) {
            try {
                cli::emit(results, cli::failedRunJson(c.name, complaint.message));
            } catch (const cli::Failure& e) {
                cli::tell(std::string("ocelo ") + c.name + ": " + e.what());
            }
        }
        return complaint.status;
    }
}

// The subcommand's own run, or the help, version and list of subcommands.
int dispatch(const std::vector<std::string>& words, std::string& who) {
    if (words.empty()) {
        cli::tell(commandList());
        return 2;
    }
    const std::string& name = words[0];
    try {
        if (name == "--version" || name == "version") {
            cli::emit(cli::Stream::Output, std::string("ocelo ") + OCELO_VERSION + "\n");
            return 0;
        }
        if (name == "--help" || name == "-h" || name == "help") {
            if (words.size() < 2) {
                cli::emit(cli::Stream::Output, commandList());
                return 0;
            }
            for (const Command& c : allCommands()) {
                if (words[1] != c.name) continue;
                who = std::string("ocelo ") + c.name;
                cli::emit(cli::Stream::Output, helpOf(c));
                return 0;
            }
            cli::tell("ocelo: unknown subcommand '" + words[1] + "'\n" + commandList());
            return 2;
        }
        for (const Command& c : allCommands()) {
            if (name != c.name) continue;
            who = std::string("ocelo ") + c.name;
            const std::vector<std::string> rest(words.begin() + 1, words.end());
            if (asksForHelp(rest)) {
                cli::emit(cli::Stream::Output, helpOf(c));
                return 0;
            }
            return run(c, rest);
        }
    } catch (const cli::Failure& e) {
        cli::tell(who + ": " + e.what());
        return 1;
    }
    cli::tell("ocelo: unknown subcommand '" + name + "'\n" + commandList());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], cli::kScratchGuardArgument) == 0) return cli::runScratchGuard();
    cli::prepareStreams();
    cli::removeScratchOnSignals();
    cli::giveFreedImagesBack();
    // Errors reach the user as this program's messages; OpenCV's own
    // warnings (a reader probing a missing file) would only repeat them.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::string who = "ocelo";
    int status = dispatch(words, who);
    const std::string closing = cli::closeOutput();
    if (!closing.empty()) {
        cli::tell(who + ": cannot write to standard output: " + closing);
        status = 1;
    }
    return status;
}
