// The results of one run: for each input its table of results (or why it
// failed), printed as lines, as aligned columns, or as one JSON document.
// Several inputs are worked on in parallel and reported in input order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "args.h"
#include "budget.h"
#include "console.h"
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
/// (one per line; blank lines and lines starting with # are skipped; "-"
/// reads them from standard input, which then cannot also be an image:
/// UsageError). Failure with the system's reason for a list that cannot be
/// read.
std::vector<std::string> inputNames(const Args& args, size_t first, size_t trailing = 0);

/// What the work on one input will hold at its peak, planned before anything
/// of it is read: `name` as given, `path` the file that will be read (see
/// readableName).
using Planner = std::function<MemoryNeed(const std::string& name, const std::string& path)>;

/// The work on one input: `name` as given, `path` the file to read, `memory`
/// its share of the budget, held until the work returns.
using Work = std::function<Section(const std::string& name, const std::string& path, Reservation& memory)>;

/// Runs `work` on every input, in parallel when there are several, and
/// keeps the sections in input order. Each input is planned first and its
/// need reserved from `budget` before its work starts: an input that alone
/// would need more than the limit fails at once (its section tells why),
/// one that fits waits while the others hold what it needs. A planned
/// input's --json size gets "memory_bytes", the bytes it was planned to
/// hold. A failure is kept in its input's section and the others go on;
/// usage errors propagate.
void runEach(const std::vector<std::string>& inputs, MemoryBudget& budget, const Planner& plan, const Work& work,
             Report& report);

/// Prints the report (JSON with --json, else the tables, with a leading
/// file column when several inputs were named) and the failures of inputs
/// that failed as messages; returns 1 when any input failed. Throws Failure
/// when the report cannot be written.
int printReport(const Report& report, const Args& args, Stream stream = Stream::Output);

/// The --json document of a run that failed before any input's work: the
/// command, its error, no inputs.
std::string failedRunJson(const std::string& command, const std::string& error);

}  // namespace cli
