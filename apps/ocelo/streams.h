// Standard input and output, pipes and FIFOs as image files. The library
// reads and writes files by name, and reading one can open it more than
// once; so what is not a regular file is read once, here, into a scratch
// file whose suffix follows its content, and "-" as an output is written to
// a scratch file of the --format suffix and then copied to standard output.
#pragma once

#include <functional>
#include <string>

namespace cli {

/// The name the library should read for the input `name`: `name` itself for
/// a regular file (or a missing one, which the library reports); for "-"
/// (standard input, at most once per run), a FIFO or a device, a scratch
/// copy of its bytes. Throws UsageError for a second "-".
std::string readableName(const std::string& name);

/// How an input is named in messages and results: "-" is "(stdin)".
std::string shownName(const std::string& name);

/// `message` with every scratch copy's name replaced by the input it
/// stands for.
std::string withShownNames(const std::string& message);

/// Writes an output through `write(path)`: to `name` itself, or for "-" to a
/// scratch file with suffix `format` (UsageError when it is empty) whose
/// bytes then go to standard output.
void writeOutput(const std::string& name, const std::string& format,
                 const std::function<void(const std::string& path)>& write);

/// The suffix that decides an output's format: `format` for "-", else the
/// name's own.
std::string outputSuffix(const std::string& name, const std::string& format);

/// Whether `name` is "-": results then go to standard error, so that
/// standard output carries only the image.
inline bool isStandardStream(const std::string& name) { return name == "-"; }

}  // namespace cli
