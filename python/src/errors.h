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

/// Raises ocelo.Error with `sentence` alone (its first letter in upper
/// case, a full stop after it), for what the module finds itself where the
/// library would only report an internal fault.
[[noreturn]] void raiseError(const std::string& sentence);

}  // namespace pyocelo
