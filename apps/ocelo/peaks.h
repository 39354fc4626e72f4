// Non-maximum suppression: the strongest cells of a score map or of a stack
// of accumulator planes, none within a box around a stronger one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ocelo.h"

namespace cli {

struct Peak {
    int plane;
    int row;
    int col;
    float value;
};

/// Half-widths of the suppression box: a cell is dropped when a stronger
/// accepted peak lies within this many planes, rows and columns of it.
struct Reach {
    int planes;
    int rows;
    int cols;
};

/// Up to `count` peaks, strongest first, among the finite cells above
/// `floor`. Cells are taken greedily in descending order (equal values in
/// plane, row, column order) and each one is kept unless it lies within
/// `reach` of a peak already kept.
std::vector<Peak> strongestPeaks(const std::vector<const IMGFLT*>& planes, int count, Reach reach, float floor);

/// Whether an accepted peak `kept` makes the weaker `candidate` a duplicate.
using Suppresses = std::function<bool(const Peak& kept, const Peak& candidate)>;

/// The same with any rule of suppression.
std::vector<Peak> strongestPeaks(const std::vector<const IMGFLT*>& planes, int count, const Suppresses& suppresses,
                                 float floor);

/// The same on one 2-D map (plane 0).
std::vector<Peak> strongestPeaks(const IMGFLT& map, int count, Reach reach, float floor);

/// The most that a search for `count` peaks among `cells` cells holds at
/// once, in bytes: it takes the strongest cells in batches of a bounded size
/// rather than all of them.
uint64_t peakSearchBytes(uint64_t cells, int count);

}  // namespace cli
