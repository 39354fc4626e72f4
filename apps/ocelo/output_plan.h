// The files a run writes, settled before any work, and the refusals that
// keep a result from being lost: an output that is one of the run's inputs
// (unless --force), two outputs that are one file, and standard output
// given to more than one output.
#pragma once

#include <string>
#include <vector>

namespace cli {

/// `pattern` for one input: every "{}" becomes the input's name without its
/// directory and suffix ("stdin" for "-"); a pattern without "{}" is the
/// name itself.
std::string outputFor(const std::string& pattern, const std::string& input);

/// One file that a run will write.
struct PlannedOutput {
    std::string option;  // what names it: "--out", "--draw", "OUT", ...
    std::string input;   // the input it is the result of, as the user named it
    std::string name;    // the file ("-": standard output)
};

/// Refuses with a UsageError (exit status 2), before any work:
/// - an output that is one of `inputs`, unless `force`: the same file by
///   device and inode when both exist (links followed), the same path (its
///   directory's links resolved) when neither exists yet;
/// - two outputs that are one file by the same rule, naming both inputs
///   (the same regular file named twice as an input may give its result
///   twice);
/// - "-" (standard output) as more than one output.
/// An output that exists and is not a regular file (a FIFO, a device) is
/// written into, never replaced, and is never refused.
void checkOutputs(const std::vector<PlannedOutput>& outputs, const std::vector<std::string>& inputs, bool force);

}  // namespace cli
