// A guard of the scratch directories against kill -9, which no handler
// sees: a small process of this same program, started with the first
// directory, told each directory's name before it is made and again when it
// is gone. However the command ends, its end of the guard's socket closes;
// the guard then removes what is left and exits. It runs in a session of its
// own, so that a signal sent to the command's process group spares it.
#pragma once

#include <string>

namespace cli {

/// The argument that makes the program the guard: `ocelo ARGUMENT`.
extern const char* const kScratchGuardArgument;

/// Tells the guard (started on the first call) that the directory `path`
/// is about to be made. Without a guard (it could not be started) nothing
/// happens; the signal handlers still remove the directory.
void guardDirectory(const std::string& path);

/// Tells the guard that the directory `path` is gone (or was never made).
void releaseDirectory(const std::string& path);

/// The guard itself: reads "+PATH" and "-PATH" lines from standard input
/// until it ends, then removes every directory told and not released.
/// Returns the exit status.
int runScratchGuard();

}  // namespace cli
