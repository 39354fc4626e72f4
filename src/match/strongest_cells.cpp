#include "match/strongest_cells.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

#include "bridge/pool.h"

namespace ocelo {

namespace {

constexpr uint64_t kFirstBatch = 64;
constexpr uint64_t kSmallestHeld = uint64_t{1} << 16;
constexpr uint64_t kLargestFirstRoom = 1024;

// The first batch: a few times the cells wanted, which is usually enough
// when the caller drops few of them.
uint64_t firstBatch(uint64_t cells, int count) {
    return std::min(cells, std::max(kFirstBatch, 4 * static_cast<uint64_t>(std::max(0, count))));
}

// The cells held at once by every worker together, whatever the count: a
// 32nd of the cells at the most (or 64 Ki), so few passes that even a
// search whose strongest cells are nearly all dropped stays quick.
uint64_t cellsHeld(uint64_t cells) { return std::min(cells, std::max(kSmallestHeld, cells / 32)); }

// The workers that scan the rows, each with a stream of candidates of its
// own: as many as there are threads, rows and first batches in the cells
// held.
int workersFor(uint64_t held, uint64_t rows) {
    const uint64_t threads = static_cast<uint64_t>(std::max(1, cv::getNumThreads()));
    return static_cast<int>(std::max<uint64_t>(1, std::min({threads, rows, held / kFirstBatch})));
}

class Scan {
public:
    Scan(const CellPlanes& source, const DroppedCell& dropped) : s_(source), dropped_(dropped) {}

    // Fills out[0, n) with the n <= size first candidates after `after`
    // (all of them when null) in rows [g0, g1) of the planes' regions,
    // stacked one plane after the other, in order; returns n.
    size_t take(uint64_t g0, uint64_t g1, const Cell* after, size_t size, Cell* out) const {
        size_t n = 0;
        if (size == 0) return 0;
        const float most = after ? after->value : INFINITY;
        const uint64_t region_rows = static_cast<uint64_t>(s_.row1 - s_.row0);
        const uint64_t plane_cells = static_cast<uint64_t>(s_.rows) * static_cast<uint64_t>(s_.cols);
        for (uint64_t g = g0; g < g1; ++g) {
            const size_t p = static_cast<size_t>(g / region_rows);
            const int r = s_.row0 + static_cast<int>(g % region_rows);
            const size_t row_start = static_cast<size_t>(r) * static_cast<size_t>(s_.cols);
            const float* values = s_.planes[p] + row_start;
            const int16_t* ties = s_.ties ? s_.ties + row_start : nullptr;
            const uint64_t base = p * plane_cells + row_start;
            for (int c0 = s_.col0; c0 < s_.col1; c0 += kBlock) {
                const int c1 = std::min(s_.col1, c0 + kBlock);
                // Most blocks hold nothing between what was taken before and
                // what is held already: a comparison that vectorises passes
                // over them.
                const float least = n == size ? out[0].value : s_.floor;
                if (!anyWithin(values, c0, c1, least, n == size, most)) continue;
                for (int c = c0; c < c1; ++c) {
                    const float v = s_.modulus ? std::fabs(values[c]) : values[c];
                    if (!(v > s_.floor)) continue;  // NaN fails too
                    const Cell cell{v, ties ? ties[c] : 0, base + static_cast<uint64_t>(c)};
                    if (n == size && !before(cell, out[0])) continue;
                    if (after && !before(*after, cell)) continue;
                    if (!std::isfinite(v)) continue;
                    if (s_.local_maxima && belowNeighbour(s_.planes[p], r, c, v)) continue;
                    if (dropped_ && dropped_(cell)) continue;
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
        }
        std::sort_heap(out, out + n, before);
        return n;
    }

private:
    static constexpr int kBlock = 16;

    // Whether a ranking value of cells [c0, c1) passes `least` (or reaches
    // it, with `or_equal`) and does not pass `most`.
    bool anyWithin(const float* values, int c0, int c1, float least, bool or_equal, float most) const {
        if (s_.modulus) {
            return or_equal ? within<true, true>(values, c0, c1, least, most)
                            : within<true, false>(values, c0, c1, least, most);
        }
        return or_equal ? within<false, true>(values, c0, c1, least, most)
                        : within<false, false>(values, c0, c1, least, most);
    }

    template <bool Modulus, bool OrEqual>
    static bool within(const float* values, int c0, int c1, float least, float most) {
        int any = 0;
        for (int c = c0; c < c1; ++c) {
            const float v = Modulus ? std::fabs(values[c]) : values[c];
            any |= static_cast<int>(OrEqual ? v >= least : v > least) & static_cast<int>(v <= most);
        }
        return any != 0;
    }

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
    const DroppedCell& dropped_;
};

}  // namespace

uint64_t strongestCellsBytes(uint64_t cells) { return cellsHeld(cells) * sizeof(Cell); }

namespace {

// One worker's rows and the candidates of them it holds, in order: those
// in [head, end) of its part of the buffer are next, `last` is the last it
// has found, and it is exhausted when a scan found fewer than it asked for.
struct Stream {
    uint64_t g0 = 0, g1 = 0;
    size_t head = 0, end = 0;
    Cell last{};
    bool found_any = false;
    bool exhausted = false;
};

}  // namespace

void strongestCells(const CellPlanes& source, int count, const KeepCell& keep, const DroppedCell& dropped) {
    if (count <= 0 || source.planes.empty() || source.row1 <= source.row0 || source.col1 <= source.col0) return;
    const uint64_t region_rows = static_cast<uint64_t>(source.row1 - source.row0);
    const uint64_t rows = region_rows * source.planes.size();
    const uint64_t cells = rows * static_cast<uint64_t>(source.col1 - source.col0);
    const uint64_t held = cellsHeld(cells);
    const uint64_t first = std::min(firstBatch(cells, count), held);
    const Scan scan(source, dropped);

    // Each worker scans its own rows for its next candidates, and the
    // streams are merged in order. A stream that runs dry is filled again
    // from where it stopped, with every other one that has room, each
    // time with room for twice as many, up to the cells held.
    const int workers = workersFor(held, rows);
    std::vector<Stream> streams(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        streams[w].g0 = rows * static_cast<uint64_t>(w) / static_cast<uint64_t>(workers);
        streams[w].g1 = rows * static_cast<uint64_t>(w + 1) / static_cast<uint64_t>(workers);
    }
    // The first cells wanted shared among the streams: one that runs dry is
    // filled before the next candidate is chosen, so none needs them all.
    // A modest start even when many are wanted: the later fills pass over
    // what the cells kept by then rule out. The room doubles from there, so
    // that the old buffer and the new one together (three times the old)
    // stay within the cells held.
    const uint64_t share = (first + static_cast<uint64_t>(workers) - 1) / static_cast<uint64_t>(workers);
    const size_t cap = static_cast<size_t>(std::max<uint64_t>(1, held * 2 / 3 / static_cast<uint64_t>(workers)));
    size_t room = std::min(cap, static_cast<size_t>(std::clamp(share, kFirstBatch, kLargestFirstRoom)));
    size_t largest = room;
    while (2 * largest <= cap) largest *= 2;
    std::vector<Cell> buffer;

    auto refill = [&](size_t new_room) {
        // The candidates left move to the front of their part of the
        // buffer, a larger one when the room grows (the old one is given
        // back once they are out); each stream asks for what fills the rest.
        const bool grows = buffer.size() != new_room * static_cast<size_t>(workers);
        std::vector<Cell> next(grows ? new_room * static_cast<size_t>(workers) : 0);
        std::vector<Cell>& into = grows ? next : buffer;
        for (int w = 0; w < workers; ++w) {
            Stream& s = streams[w];
            const size_t start = w * new_room;
            if (grows || s.head != start) {
                std::copy(buffer.begin() + static_cast<long>(s.head), buffer.begin() + static_cast<long>(s.end),
                          into.begin() + static_cast<long>(start));
            }
            s.end = start + (s.end - s.head);
            s.head = start;
        }
        if (grows) {
            buffer = std::vector<Cell>();
            buffer.swap(next);
        }
        parallelFor(
            cv::Range(0, workers),
            [&](const cv::Range& part) {
                for (int w = part.start; w < part.end; ++w) {
                    Stream& s = streams[w];
                    const size_t wanted_cells = (w + 1) * new_room - s.end;
                    if (s.exhausted || wanted_cells == 0) continue;
                    const size_t n = scan.take(s.g0, s.g1, s.found_any ? &s.last : nullptr, wanted_cells,
                                               &buffer[s.end]);
                    if (n > 0) {
                        s.last = buffer[s.end + n - 1];
                        s.found_any = true;
                    }
                    s.end += n;
                    s.exhausted = n < wanted_cells;
                }
            },
            workers);
    };

    refill(room);
    int kept = 0;
    while (kept < count) {
        // A stream that ran dry may hold the next candidate: fill it first.
        const bool dry = std::any_of(streams.begin(), streams.end(),
                                     [](const Stream& s) { return s.head == s.end && !s.exhausted; });
        if (dry) {
            room = std::min(largest, 2 * room);
            refill(room);
            continue;
        }
        int best = -1;
        for (int w = 0; w < workers; ++w) {
            const Stream& s = streams[w];
            if (s.head < s.end && (best < 0 || before(buffer[s.head], buffer[streams[best].head]))) best = w;
        }
        if (best < 0) break;  // every candidate has been offered
        kept += keep(buffer[streams[best].head++]) ? 1 : 0;
    }
}

}  // namespace ocelo
