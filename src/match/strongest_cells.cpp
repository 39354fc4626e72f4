#include "match/strongest_cells.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

#include "bridge/pool.h"

namespace ocelo {

namespace {

constexpr uint64_t kFirstBatch = 4096;
constexpr uint64_t kSmallestHeld = uint64_t{1} << 16;

uint64_t firstBatch(uint64_t cells, int count) {
    return std::min(cells, std::max(kFirstBatch, 2 * static_cast<uint64_t>(std::max(0, count))));
}

// The cells held at once by every worker together: a 32nd of the cells at
// the most (beyond the first batch and 64 Ki cells), so few passes that
// even a search whose strongest cells are nearly all dropped stays quick.
uint64_t cellsHeld(uint64_t cells, int count) {
    return std::min(cells, std::max({firstBatch(cells, count), kSmallestHeld, cells / 32}));
}

// Each worker keeps a whole batch (the batch's cells may all lie in its
// rows), so the workers are as many as fit the cells held.
int workersFor(uint64_t batch, uint64_t held, uint64_t rows) {
    const uint64_t fit = std::max<uint64_t>(1, held / std::max<uint64_t>(1, batch));
    return static_cast<int>(std::max<uint64_t>(1, std::min({fit, rows, static_cast<uint64_t>(
                                                                            std::max(1, cv::getNumThreads()))})));
}

class Scan {
public:
    explicit Scan(const CellPlanes& source) : s_(source) {}

    // Fills cells [0, size) of `out` with the `size` first candidates after
    // `after` (all of them when null) in rows [g0, g1) of the planes'
    // regions, stacked one plane after the other; returns how many it found.
    size_t take(uint64_t g0, uint64_t g1, const Cell* after, size_t size, Cell* out) const {
        size_t n = 0;
        const uint64_t region_rows = static_cast<uint64_t>(s_.row1 - s_.row0);
        const uint64_t plane_cells = static_cast<uint64_t>(s_.rows) * static_cast<uint64_t>(s_.cols);
        for (uint64_t g = g0; g < g1; ++g) {
            const size_t p = static_cast<size_t>(g / region_rows);
            const int r = s_.row0 + static_cast<int>(g % region_rows);
            const size_t row_start = static_cast<size_t>(r) * static_cast<size_t>(s_.cols);
            const float* values = s_.planes[p] + row_start;
            const int16_t* ties = s_.ties ? s_.ties + row_start : nullptr;
            const uint64_t base = p * plane_cells + row_start;
            for (int c = s_.col0; c < s_.col1; ++c) {
                const float v = s_.modulus ? std::fabs(values[c]) : values[c];
                if (!(v > s_.floor)) continue;  // NaN fails too
                const Cell cell{v, ties ? ties[c] : 0, base + static_cast<uint64_t>(c)};
                if (n == size && !before(cell, out[0])) continue;
                if (after && !before(*after, cell)) continue;
                if (!std::isfinite(v)) continue;
                if (s_.local_maxima && belowNeighbour(s_.planes[p], r, c, v)) continue;
                if (n < size) {
                    out[n++] = cell;
                    std::push_heap(out, out + n, before);
                } else {
                    std::pop_heap(out, out + n, before);
                    out[n - 1] = cell;
                    std::push_heap(out, out + n, before);
                }
            }
        }
        return n;
    }

private:
    bool belowNeighbour(const float* plane, int r, int c, float v) const {
        for (int i = std::max(s_.row0, r - 1); i <= std::min(s_.row1 - 1, r + 1); ++i) {
            const float* row = plane + static_cast<size_t>(i) * static_cast<size_t>(s_.cols);
            for (int j = std::max(s_.col0, c - 1); j <= std::min(s_.col1 - 1, c + 1); ++j) {
                const float u = s_.modulus ? std::fabs(row[j]) : row[j];
                if (u > v && std::isfinite(u)) return true;
            }
        }
        return false;
    }

    const CellPlanes& s_;
};

}  // namespace

uint64_t strongestCellsBytes(uint64_t cells, int count) { return cellsHeld(cells, count) * sizeof(Cell); }

void strongestCells(const CellPlanes& source, int count, const KeepCell& keep) {
    if (count <= 0 || source.planes.empty() || source.row1 <= source.row0 || source.col1 <= source.col0) return;
    const uint64_t region_rows = static_cast<uint64_t>(source.row1 - source.row0);
    const uint64_t rows = region_rows * source.planes.size();
    const uint64_t cells = rows * static_cast<uint64_t>(source.col1 - source.col0);
    const uint64_t held = cellsHeld(cells, count);
    const Scan scan(source);

    // A batch is usually enough; when most of its cells are dropped, the
    // next, of the following cells, is twice as large, up to all the cells
    // held. The old room is given back before the larger one is taken.
    uint64_t batch = std::min(firstBatch(cells, count), held);
    std::vector<Cell> cells_held;
    std::vector<size_t> found;
    Cell last{};
    bool taken_any = false;
    int kept = 0;
    while (kept < count) {
        const int workers = workersFor(batch, held, rows);
        cells_held.resize(static_cast<size_t>(batch) * static_cast<size_t>(workers));
        found.assign(static_cast<size_t>(workers), 0);
        const Cell* after = taken_any ? &last : nullptr;
        parallelFor(
            cv::Range(0, workers),
            [&](const cv::Range& part) {
                for (int w = part.start; w < part.end; ++w) {
                    const uint64_t g0 = rows * static_cast<uint64_t>(w) / static_cast<uint64_t>(workers);
                    const uint64_t g1 = rows * static_cast<uint64_t>(w + 1) / static_cast<uint64_t>(workers);
                    found[static_cast<size_t>(w)] =
                        scan.take(g0, g1, after, static_cast<size_t>(batch), &cells_held[static_cast<size_t>(w) * batch]);
                }
            },
            workers);
        // The workers' candidates together, the batch's first in order.
        size_t total = 0;
        for (int w = 0; w < workers; ++w) {
            const size_t from = static_cast<size_t>(w) * batch;
            const size_t n = found[static_cast<size_t>(w)];
            if (from != total) std::copy(&cells_held[from], &cells_held[from] + n, &cells_held[total]);
            total += n;
        }
        const size_t size = static_cast<size_t>(std::min<uint64_t>(total, batch));
        std::partial_sort(cells_held.begin(), cells_held.begin() + static_cast<long>(size),
                          cells_held.begin() + static_cast<long>(total), before);
        for (size_t k = 0; k < size && kept < count; ++k) kept += keep(cells_held[k]) ? 1 : 0;
        if (total < batch) break;  // every candidate has been offered
        last = cells_held[size - 1];
        taken_any = true;
        if (batch < held) {
            batch = std::min(2 * batch, held);
            cells_held = std::vector<Cell>();
        }
    }
}

}  // namespace ocelo
