// Plain numeric matrices in text: rows of numbers separated by spaces, tabs
// or commas, as numpy's savetxt and spreadsheets write them.
#pragma once

#include <string>

#include "ocelo.h"

namespace cli {

/// Whether the file looks like such a matrix: no image format's signature,
/// and its first line that is neither blank nor a # comment starts with a
/// number.
bool looksLikeMatrixText(const std::string& name);

/// Reads the matrix. Blank lines and lines starting with # are skipped.
/// Throws Failure naming the file and the line for a field that is not a
/// number or a row of another length than the first.
IMGFLT readMatrixText(const std::string& name, const std::string& shown);

}  // namespace cli
