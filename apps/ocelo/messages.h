// What the user reads when something goes wrong: an English sentence first,
// then the library's own message, and the exit status that goes with it.
#pragma once

#include <exception>
#include <string>

namespace cli {

/// The English sentence for a message of the library (it begins "Erro"):
/// the library's own (zkFraseErro), with the file and the system's reason
/// that the message names, a file that was not read told from its own
/// bytes (whyUnreadable) and the memory limit named as this program sets it.
std::string explainLibraryMessage(const std::string& message);

/// Why an image file could not be read, told from the file itself: "no such
/// file", "not an image" or "a known format, but damaged or cut short" (with
/// the format's name).
std::string whyUnreadable(const std::string& name);

/// The message and the exit status of a failure caught from the work of a
/// subcommand (library reports, OpenCV errors, this program's own).
struct Complaint {
    int status;
    std::string message;
};
Complaint complaintOf(std::exception_ptr error);

/// The sentence for a window that cannot be opened.
std::string noDisplayMessage(const std::string& what);

/// Whether a window can be opened: a display is named and, for X, its server
/// answers.
bool haveDisplay();

}  // namespace cli
