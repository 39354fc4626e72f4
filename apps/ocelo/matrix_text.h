// Plain numeric matrices in text: rows of numbers separated by spaces, tabs
// or commas, as numpy's savetxt and spreadsheets write them.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "vimbra/vimbra.h"

namespace cli {

/// The reader's caps. Input past one is refused as soon as it is seen, so
/// the reader holds at most about 4 bytes per number of the cap, whatever
/// the input (a line without end, a file without newlines): no text of a
/// line is kept beyond one field.
constexpr size_t kLongestMatrixField = 512;              // characters of one number
constexpr int kMostMatrixRows = 1 << 20;
constexpr size_t kMostMatrixNumbers = size_t{1} << 26;  // 256 MiB of floats

/// Whether the file looks like such a matrix: no image format's signature,
/// and its first line that is neither blank nor a # comment starts with a
/// number. False for a file that cannot be opened.
bool looksLikeMatrixText(const std::string& name);

/// The same on a stream, read from where it stands; it reads at most the
/// first 64 bytes and the lines up to the first number.
bool looksLikeMatrixText(std::istream& in);

/// Reads the matrix. Blank lines and lines starting with # are skipped. A
/// line's fields are separated by commas when it has any (blanks around
/// them dropped), else by runs of blanks. Throws Failure naming the file
/// (`shown`) and the line for a field that is not a number, a field longer
/// than kLongestMatrixField, a row of another length than the first, or a
/// matrix past kMostMatrixRows or kMostMatrixNumbers; "cannot read" for a
/// file that cannot be opened and "no numbers in the file" for one without
/// rows.
IMGFLT readMatrixText(const std::string& name, const std::string& shown);

/// The same on a stream, read from where it stands to its end.
IMGFLT readMatrixText(std::istream& in, const std::string& shown);

}  // namespace cli
