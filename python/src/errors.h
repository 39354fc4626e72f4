// The module's exceptions: ocelo.Error for the reports of the library and
// of OpenCV on its behalf, each an English sentence first and the report
// itself after it, in parentheses.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace pyocelo {

/// Defines ocelo.Error and the translation of the library's reports and of
/// OpenCV's exceptions into it. Called before any binding whose calls may
/// report.
void bindErrors(pybind11::module_& m);

/// Raises ocelo.Error with `sentence` alone, for what the module finds
/// itself where the library would only report an internal fault.
[[noreturn]] void raiseError(const std::string& sentence);

/// The text of an ocelo.Error: `sentence` with its first letter in upper
/// case, a full stop unless it ends with a file's name (or the system's
/// reason after it), then the report in parentheses.
std::string englishFirst(const std::string& sentence, bool names_file, const std::string& report);

}  // namespace pyocelo
