// The command's two streams. Standard output carries the results and the
// images written to "-": every write to it is checked, and so is its
// closing. The command's own messages go to a duplicate of the standard
// error it was given, while descriptor 2 itself points at /dev/null for the
// run, so that what OpenCV, libpng and OpenJPEG print there on their own
// stays out of the command's output.
#pragma once

#include <cstddef>
#include <string>

#include "args.h"

namespace cli {

/// A write to standard output (or standard error) that failed: the run
/// cannot report anything more there.
class StreamFailure : public Failure {
public:
    using Failure::Failure;
};

/// Keeps the standard error the command was given for its messages (and
/// for the sanitizers' reports and the terminate handler) and points
/// descriptor 2 at /dev/null. A standard descriptor that was closed is
/// taken by /dev/null opened the other way round, so that its reads and
/// writes still fail and no file the command opens takes its number. Call
/// once, before anything else opens or prints.
void prepareStreams();

/// Where a report goes: standard output, or the messages' stream when
/// standard output carries an image.
enum class Stream { Output, Messages };

/// Writes all of `size` bytes; throws StreamFailure "cannot write to standard
/// output: REASON" (or standard error) when the system refuses. A closed
/// pipe ends the process by SIGPIPE unless that signal is ignored, as with
/// GNU tools; ignored, it is reported as "Broken pipe".
void emit(Stream stream, const void* bytes, size_t size);
void emit(Stream stream, const std::string& text);

/// A message for the user (its own lines, ended by "\n" where `line` is
/// not); a failure to write it has nowhere to be reported and is ignored.
void tell(const std::string& line);

/// Closes standard output. Returns "" or the system's reason why the
/// closing (where a delayed write error shows) failed.
std::string closeOutput();

/// The system's reason for `error` in English, whatever the locale: "No
/// space left on device".
std::string reasonOf(int error);

}  // namespace cli
