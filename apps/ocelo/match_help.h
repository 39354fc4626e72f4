// The help of ncc and multncc: what they print, their options and examples.
#pragma once

#include <string>

namespace cli {

/// The text of `ocelo ncc --help` and `ocelo multncc --help` after the usage.
std::string nccHelp();
std::string multNccHelp();

}  // namespace cli
