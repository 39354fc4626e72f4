// What the subcommands and the demo share about the library's searches
// (ocelo/peaks.h): where a template's anchor pixel lies and the largest
// radius worth searching.
#pragma once

#include <algorithm>

namespace cli {

/// The template pixel that a score-map position stands under: row
/// (Tr - 1) / 2, column (Tc - 1) / 2.
inline int anchor(int side) { return (side - 1) / 2; }

/// The largest radius looked for in an image of rows x cols: half its
/// larger side. A circle wider than both sides cannot lie in the image.
inline int largestRadius(int rows, int cols) { return std::max(rows, cols) / 2; }

}  // namespace cli
