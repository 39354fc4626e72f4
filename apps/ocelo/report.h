// The results of one run: for each input its table of results (or why it
// failed), printed as lines, as aligned columns, or as one JSON document.
// Several inputs are worked on in parallel and reported in input order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "args.h"
#include "json.h"
#include "output.h"

namespace cli {

/// One input's results.
struct Section {
    std::string file;              // as the user named it
    Json about = Json::object();   // its size and the like, for --json
    Table table{{}};
    std::string error;             // why it failed; empty when it did not
};

struct Report {
    std::string command;
    Json parameters = Json::object();  // the options in effect, for --json
    std::vector<Section> sections;
    bool several = false;  // print a file column (several inputs were named)
};

/// The inputs of a subcommand that takes many: the positionals from
/// `first` to the end less `trailing`, then the names in the --list file
/// (one per line; blank lines and lines starting with # are skipped).
std::vector<std::string> inputNames(const Args& args, size_t first, size_t trailing = 0);

/// The output file for one input: `pattern` itself for a single input; with
/// several, `pattern` must hold "{}", which becomes the input's file name
/// without its directory and suffix (UsageError naming `option` otherwise).
std::string outputFor(const std::string& pattern, const std::string& input, bool several, const std::string& option);

/// The work on one input: `name` as given, `path` the file to read (see
/// readableName).
using Work = std::function<Section(const std::string& name, const std::string& path)>;

/// Runs `work` on every input, in parallel when there are several, and
/// keeps the sections in input order. With one input a failure propagates
/// as it was raised; with several, each failure is kept in its section and
/// the others go on. Usage errors always propagate.
void runEach(const std::vector<std::string>& inputs, const Work& work, Report& report);

/// Prints the report to `out` (JSON with --json, else the tables, with a
/// leading file column when several inputs were named), the failures of
/// inputs that failed to standard error; returns 1 when any input failed.
int printReport(const Report& report, const Args& args, std::FILE* out = stdout);

}  // namespace cli
