// The mode names of the frequency-domain calls.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace pyocelo {

/// "full", "same" or "valid" as the library's letter; anything else raises
/// ValueError naming the call.
inline char modeLetter(const std::string& mode, const char* function) {
    if (mode == "full") return 'f';
    if (mode == "same") return 's';
    if (mode == "valid") return 'v';
    throw pybind11::value_error(std::string(function) + ": mode must be \"full\", \"same\" or \"valid\", not \"" +
                                mode + "\"");
}

}  // namespace pyocelo
