#include "peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace cli {

namespace {

struct Cell {
    float value;
    uint64_t index;  // plane-major, then row-major
};

// Heap order: the greater value on top, and among equal values the lower index.
bool weaker(const Cell& a, const Cell& b) { return a.value < b.value || (a.value == b.value && a.index > b.index); }

bool near(const Peak& a, const Peak& b, const Reach& reach) {
    return std::abs(a.plane - b.plane) <= reach.planes && std::abs(a.row - b.row) <= reach.rows &&
           std::abs(a.col - b.col) <= reach.cols;
}

}  // namespace

std::vector<Peak> strongestPeaks(const std::vector<const IMGFLT*>& planes, int count, Reach reach, float floor) {
    return strongestPeaks(
        planes, count, [reach](const Peak& kept, const Peak& candidate) { return near(kept, candidate, reach); },
        floor);
}

std::vector<Peak> strongestPeaks(const std::vector<const IMGFLT*>& planes, int count, const Suppresses& suppresses,
                                 float floor) {
    std::vector<Peak> peaks;
    if (planes.empty() || count <= 0) return peaks;
    const int rows = planes[0]->rows();
    const int cols = planes[0]->cols();
    const uint64_t plane_size = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);

    // A heap popped until enough peaks are kept: only the strongest cells
    // are ever ordered, however large the stack.
    std::vector<Cell> cells;
    for (size_t k = 0; k < planes.size(); ++k) {
        const float* values = planes[k]->data();
        for (uint64_t n = 0; n < plane_size; ++n) {
            if (std::isfinite(values[n]) && values[n] > floor) cells.push_back(Cell{values[n], k * plane_size + n});
        }
    }
    std::make_heap(cells.begin(), cells.end(), weaker);
    while (!cells.empty() && static_cast<int>(peaks.size()) < count) {
        std::pop_heap(cells.begin(), cells.end(), weaker);
        const Cell cell = cells.back();
        cells.pop_back();
        const uint64_t within = cell.index % plane_size;
        const Peak candidate{static_cast<int>(cell.index / plane_size), static_cast<int>(within / cols),
                             static_cast<int>(within % cols), cell.value};
        const bool suppressed = std::any_of(peaks.begin(), peaks.end(),
                                            [&](const Peak& kept) { return suppresses(kept, candidate); });
        if (!suppressed) peaks.push_back(candidate);
    }
    return peaks;
}

std::vector<Peak> strongestPeaks(const IMGFLT& map, int count, Reach reach, float floor) {
    return strongestPeaks(std::vector<const IMGFLT*>{&map}, count, reach, floor);
}

}  // namespace cli
