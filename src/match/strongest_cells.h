// The strongest cells of one or more planes of values, taken greedily in
// order, each kept or dropped by the caller's rule: the search behind the
// matches of a score map and the circles of an accumulator. It holds a
// bounded number of cells at once whatever the planes hold, and scans the
// planes on OpenCV's threads with the same result for any thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ocelo {

/// Where the cells come from and which of them are candidates.
struct CellPlanes {
    std::vector<const float*> planes;  ///< each rows x cols, row-major
    int rows = 0;
    int cols = 0;
    /// The region searched in every plane: rows [row0, row1), cols [col0, col1).
    int row0 = 0, row1 = 0, col0 = 0, col1 = 0;
    /// Per cell of plane 0, the number that orders equal values (lower
    /// first, before the position); none: 0 for every cell.
    const int16_t* ties = nullptr;
    bool modulus = false;       ///< rank by |value|
    bool local_maxima = false;  ///< only cells not below a searched, finite neighbour
    float floor = 0;            ///< only ranking values above it (and finite)
};

/// A candidate: its ranking value, the number that orders equal values, and
/// its place (plane-major, then row-major).
struct Cell {
    float value;
    int32_t tie;
    uint64_t index;
};

/// Whether `a` goes before `b`: the greater value, then the lower tie
/// number, then the lower index.
inline bool before(const Cell& a, const Cell& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.tie != b.tie) return a.tie < b.tie;
    return a.index < b.index;
}

/// Called on each candidate in order; true when it is kept.
using KeepCell = std::function<bool(const Cell&)>;

/// Whether a cell would be dropped by what has been kept so far, whatever
/// is kept after: called from the workers, between the calls of KeepCell.
using DroppedCell = std::function<bool(const Cell&)>;

/// Offers the candidates to `keep` in order until `count` are kept or none
/// is left. Candidates that `dropped` (when given) tells would be dropped
/// are passed over, unoffered, so that a search whose kept cells rule out
/// most others does not hold and sort them.
void strongestCells(const CellPlanes& source, int count, const KeepCell& keep, const DroppedCell& dropped = {});

/// The most that strongestCells holds at once for `cells` cells (the region
/// of every plane), in bytes, whatever the count and the workers: a 32nd of
/// the cells (or 64 Ki, or all of them when fewer), its candidates' room
/// while it grows included.
uint64_t strongestCellsBytes(uint64_t cells);

}  // namespace ocelo
