// The options of a search for matches, as find_matches takes them, and the
// matches as the tuples it returns; shared with Matcher.find.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "ocelo.h"

namespace pyocelo {

namespace py = pybind11;

/// min_score, top, min_distance (None or numbers), absolute, border and
/// subpixel as a search; TypeError and ValueError as find_matches raises
/// them. The template's size is left to the caller.
BUSCA_CASAMENTOS searchOptionsOf(const py::object& min_score, const py::object& top, const py::object& min_distance,
                                 bool absolute, bool border, bool subpixel);

/// The matches as (row, col, score, template) tuples, the positions
/// whole numbers unless `subpixel`.
py::list matchTuples(const std::vector<CASAMENTO>& matches, bool subpixel);

}  // namespace pyocelo
