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

// The order in which cells are taken: the greater value first, and among
// equal values the lower index.
bool stronger(const Cell& a, const Cell& b) { return a.value > b.value || (a.value == b.value && a.index < b.index); }

bool near(const Peak& a, const Peak& b, const Reach& reach) {
    return std::abs(a.plane - b.plane) <= reach.planes && std::abs(a.row - b.row) <= reach.rows &&
           std::abs(a.col - b.col) <= reach.cols;
}

// Fills `batch` with the `size` strongest candidate cells that are weaker
// than `after` (all of them when `after` is null), strongest first. One pass
// over the planes with a heap whose top is the weakest cell kept.
void nextBatch(const std::vector<const IMGFLT*>& planes, uint64_t plane_size, float floor, const Cell* after,
               size_t size, std::vector<Cell>& batch) {
    batch.clear();
    for (size_t k = 0; k < planes.size(); ++k) {
        const float* values = planes[k]->data();
        for (uint64_t n = 0; n < plane_size; ++n) {
            if (!(std::isfinite(values[n]) && values[n] > floor)) continue;
            const Cell cell{values[n], k * plane_size + n};
            if (after && !stronger(*after, cell)) continue;
            if (batch.size() < size) {
                batch.push_back(cell);
                std::push_heap(batch.begin(), batch.end(), stronger);
            } else if (stronger(cell, batch.front())) {
                std::pop_heap(batch.begin(), batch.end(), stronger);
                batch.back() = cell;
                std::push_heap(batch.begin(), batch.end(), stronger);
            }
        }
    }
    std::sort(batch.begin(), batch.end(), stronger);
}

}  // namespace

namespace {

uint64_t firstPeakBatch(int count) { return std::max<uint64_t>(4096, 2 * static_cast<uint64_t>(std::max(0, count))); }

// A 32nd of the cells at the most (beyond the first batch and 64 Ki cells):
// so few passes that even a search whose strongest cells are nearly all
// suppressed stays quick.
uint64_t largestPeakBatch(uint64_t cells, int count) {
    return std::min(cells, std::max({firstPeakBatch(count), uint64_t{1} << 16, cells / 32}));
}

}  // namespace

uint64_t peakSearchBytes(uint64_t cells, int count) { return largestPeakBatch(cells, count) * sizeof(Cell); }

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
    const uint64_t largest = std::max<uint64_t>(1, largestPeakBatch(plane_size * planes.size(), count));

    // The cells are taken in batches rather than all at once, so that what
    // is held stays a small part of the planes whatever they hold. A batch
    // is usually enough; when most of its cells are suppressed, the next,
    // of the following cells, is twice as large, up to `largest`.
    size_t size = static_cast<size_t>(std::min(firstPeakBatch(count), largest));
    std::vector<Cell> batch;
    batch.reserve(size);
    Cell last{};
    bool taken_any = false;
    while (static_cast<int>(peaks.size()) < count) {
        nextBatch(planes, plane_size, floor, taken_any ? &last : nullptr, size, batch);
        for (const Cell& cell : batch) {
            if (static_cast<int>(peaks.size()) >= count) break;
            const uint64_t within = cell.index % plane_size;
            const Peak candidate{static_cast<int>(cell.index / plane_size), static_cast<int>(within / cols),
                                 static_cast<int>(within % cols), cell.value};
            const bool suppressed = std::any_of(peaks.begin(), peaks.end(),
                                                [&](const Peak& kept) { return suppresses(kept, candidate); });
            if (!suppressed) peaks.push_back(candidate);
        }
        if (batch.size() < size) break;  // every candidate has been taken
        last = batch.back();
        taken_any = true;
        if (size < largest) {
            size = static_cast<size_t>(std::min<uint64_t>(2 * static_cast<uint64_t>(size), largest));
            // The old room is given back before the larger one is taken.
            batch = std::vector<Cell>();
            batch.reserve(size);
        }
    }
    return peaks;
}

std::vector<Peak> strongestPeaks(const IMGFLT& map, int count, Reach reach, float floor) {
    return strongestPeaks(std::vector<const IMGFLT*>{&map}, count, reach, floor);
}

}  // namespace cli
