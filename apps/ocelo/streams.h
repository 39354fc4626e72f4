// Standard input and output, pipes, FIFOs and devices as image files. The
// library reads and writes files by name, and reading one can open it more
// than once; so what is not a regular file is read once, here, into a
// scratch copy without a name (scratch.h), which the library reaches as
// /proc/self/fd/N, and "-" as an output is written into a private scratch
// directory, opened, removed, and then copied to standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cli {

/// The largest input copied: the image library's largest file (2 GiB and
/// 1 MiB); a longer one is refused once that much has arrived.
constexpr uint64_t kLargestInputBytes = (uint64_t{2} << 30) + (uint64_t{1} << 20);

/// The name the library should read for the input `name`: `name` itself for
/// a regular file (or a missing one, which the library reports); for "-"
/// (standard input, at most once per run), a FIFO or a device, the name of a
/// scratch copy of its bytes. Throws UsageError for standard input taken
/// twice, Failure with the system's reason for what cannot be copied, and
/// for more than kLargestInputBytes.
std::string readableName(const std::string& name);

/// Takes standard input for `purpose` (an image, the --list); UsageError
/// when it was taken already.
void claimStandardInput(const std::string& purpose);

/// The lines of the --list file `list` ("-": standard input, taken then),
/// at most kLargestInputBytes; Failure with the system's reason.
std::vector<std::string> listedNames(const std::string& list);

/// How an input is named in messages and results: "-" is "(stdin)".
std::string shownName(const std::string& name);

/// `message` with the name of every scratch file replaced by what it stands
/// for: "(stdin)", the FIFO's name, "(stdout)".
std::string withShownNames(const std::string& message);

/// Writes an output through `write(path)`: to `name` itself, or for "-" to a
/// scratch file with suffix `format` (UsageError when it is empty) whose
/// bytes then go to standard output (Failure when they cannot).
void writeOutput(const std::string& name, const std::string& format,
                 const std::function<void(const std::string& path)>& write);

/// The suffix that decides an output's format: `format` for "-", else the
/// name's own.
std::string outputSuffix(const std::string& name, const std::string& format);

/// Whether `name` is "-": results then go to standard error, so that
/// standard output carries only the image.
inline bool isStandardStream(const std::string& name) { return name == "-"; }

}  // namespace cli
