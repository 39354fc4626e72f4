// The matches of a score map, or of a stack's best scores and template
// numbers: the strongest local maxima among the positions searched, none
// overlapping a better one by more than half of the template's window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bridge/memory_budget.h"
#include "match/strongest_cells.h"
#include "match/subpixel_peak.h"
#include "ocelo/peaks.h"

namespace {

constexpr const char* kOperation = "zkCasamentos";

// Bytes per match kept: its cell and its entry in the result, each in a
// container grown by doubling.
constexpr uint64_t kMatchBytes = 96;

bool validSearch(const BUSCA_CASAMENTOS& busca) {
    return busca.template_rows >= 1 && busca.template_cols >= 1 && busca.top >= 1 && !std::isnan(busca.min_score) &&
           std::isfinite(busca.min_distance) && busca.min_distance >= 0;
}

// The most matches that fit a map: two windows less than 1 - 1/sqrt(2) of
// their sides apart overlap by more than half, so a box of that side holds
// one match at most.
uint64_t mostMatches(int rows, int cols, int template_rows, int template_cols) {
    const auto boxes = [](int n, int side) {
        const long long box = static_cast<long long>(std::floor(0.29 * std::max(1, side))) + 1;
        return static_cast<uint64_t>((std::max(0, n) + box - 1) / box);
    };
    return ocelo::times(boxes(rows, template_rows), boxes(cols, template_cols));
}

struct Kept {
    int row;
    int col;
    int templ;
    int32_t next;  // the match kept before it in its bucket, or -1
};

// The grid of kept matches holds at most this many buckets.
constexpr double kMostBuckets = 65536;

// The matches kept so far, in a grid of buckets at least as wide as the
// reach within which a match can drop another, so that each candidate
// meets only the matches of its own and the eight neighbouring buckets.
class KeptMatches {
public:
    KeptMatches(const BUSCA_CASAMENTOS& busca, int rows, int cols)
        : tr_(busca.template_rows), tc_(busca.template_cols), distance_(busca.min_distance) {
        bucket_rows_ = std::max(1, static_cast<int>(std::ceil(std::max(tr_ / 2.0, distance_))));
        bucket_cols_ = std::max(1, static_cast<int>(std::ceil(std::max(tc_ / 2.0, distance_))));
        // Wider buckets where the grid would pass its bound.
        const double buckets = static_cast<double>(rows / bucket_rows_ + 1) * (cols / bucket_cols_ + 1);
        if (buckets > kMostBuckets) {
            const int widen = static_cast<int>(std::ceil(std::sqrt(buckets / kMostBuckets)));
            bucket_rows_ *= widen;
            bucket_cols_ *= widen;
        }
        grid_rows_ = rows / bucket_rows_ + 1;
        grid_cols_ = cols / bucket_cols_ + 1;
        first_.assign(static_cast<size_t>(grid_rows_) * static_cast<size_t>(grid_cols_), -1);
    }

    /// Whether a match kept lies too near (row, col).
    bool dropped(int row, int col) const {
        const int br = row / bucket_rows_, bc = col / bucket_cols_;
        for (int i = std::max(0, br - 1); i <= std::min(grid_rows_ - 1, br + 1); ++i)
            for (int j = std::max(0, bc - 1); j <= std::min(grid_cols_ - 1, bc + 1); ++j)
                for (int32_t k = first_[bucket(i, j)]; k >= 0; k = kept_[static_cast<size_t>(k)].next) {
                    if (drops(kept_[static_cast<size_t>(k)], row, col)) return true;
                }
        return false;
    }

    /// Keeps the match at (row, col) unless a match kept lies too near.
    bool keep(int row, int col, int templ) {
        if (dropped(row, col)) return false;
        int32_t& head = first_[bucket(row / bucket_rows_, col / bucket_cols_)];
        kept_.push_back(Kept{row, col, templ, head});
        head = static_cast<int32_t>(kept_.size() - 1);
        return true;
    }

    const std::vector<Kept>& kept() const { return kept_; }

private:
    size_t bucket(int i, int j) const { return static_cast<size_t>(i) * static_cast<size_t>(grid_cols_) + j; }

    bool drops(const Kept& k, int row, int col) const {
        const int64_t dr = std::abs(static_cast<int64_t>(row) - k.row);
        const int64_t dc = std::abs(static_cast<int64_t>(col) - k.col);
        const int64_t overlap = std::max<int64_t>(0, tr_ - dr) * std::max<int64_t>(0, tc_ - dc);
        if (2 * overlap > static_cast<int64_t>(tr_) * tc_) return true;
        return static_cast<double>(dr * dr + dc * dc) < distance_ * distance_;
    }

    int tr_, tc_;
    double distance_;
    int bucket_rows_ = 1, bucket_cols_ = 1;
    int grid_rows_ = 1, grid_cols_ = 1;
    std::vector<int32_t> first_;  // per bucket, its latest match, or -1
    std::vector<Kept> kept_;
};

// The ranking values of the 3 x 3 cells around (row, col), NaN outside the
// region searched.
void neighbourhood(const IMGFLT& scores, const ocelo::CellPlanes& region, int row, int col, double (&v)[3][3]) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const int i = row + a - 1, j = col + b - 1;
            const bool in = i >= region.row0 && i < region.row1 && j >= region.col0 && j < region.col1;
            const float value = in ? scores(i, j) : std::numeric_limits<float>::quiet_NaN();
            v[a][b] = region.modulus ? std::fabs(value) : value;
        }
}

std::vector<CASAMENTO> findMatches(const IMGFLT& scores, const IMGSHT* which, const BUSCA_CASAMENTOS& busca) {
    if (!validSearch(busca)) {
        erro("Erro zkCasamentos: argumentos invalidos", "");
        return {};
    }
    if (which && (which->rows() != scores.rows() || which->cols() != scores.cols())) {
        erro("Erro zkCasamentos: mapas de tamanhos diferentes", "");
        return {};
    }
    const int rows = scores.rows(), cols = scores.cols();
    if (!ocelo::withinBudget(kOperation, zkMemoriaCasamentos(rows, cols, busca.template_rows, busca.template_cols,
                                                              busca.top)))
        return {};

    ocelo::CellPlanes source;
    source.planes = {scores.data()};
    source.rows = rows;
    source.cols = cols;
    // Inside: the template's top row (Tr - 1) / 2 above the anchor at 0 or
    // below, its bottom row Tr / 2 below it inside the image.
    source.row0 = busca.border ? 0 : (busca.template_rows - 1) / 2;
    source.row1 = busca.border ? rows : rows - busca.template_rows / 2;
    source.col0 = busca.border ? 0 : (busca.template_cols - 1) / 2;
    source.col1 = busca.border ? cols : cols - busca.template_cols / 2;
    source.ties = which ? which->data() : nullptr;
    source.modulus = busca.absolute;
    source.local_maxima = true;
    // Values equal to min_score are kept too.
    source.floor = std::nextafter(busca.min_score, -INFINITY);

    KeptMatches kept(busca, rows, cols);
    const auto row = [cols](const ocelo::Cell& cell) { return static_cast<int>(cell.index / static_cast<uint64_t>(cols)); };
    const auto col = [cols](const ocelo::Cell& cell) { return static_cast<int>(cell.index % static_cast<uint64_t>(cols)); };
    // A match kept drops for good whatever overlaps it: the scans pass over
    // such cells, so that a map filled with matches is not sorted whole.
    ocelo::strongestCells(
        source, busca.top, [&](const ocelo::Cell& cell) { return kept.keep(row(cell), col(cell), cell.tie); },
        [&](const ocelo::Cell& cell) { return kept.dropped(row(cell), col(cell)); });

    std::vector<CASAMENTO> matches;
    matches.reserve(kept.kept().size());
    for (const Kept& m : kept.kept()) {
        CASAMENTO match{static_cast<double>(m.row), static_cast<double>(m.col), scores(m.row, m.col), m.templ};
        if (busca.subpixel) {
            double v[3][3], dr = 0, dc = 0;
            neighbourhood(scores, source, m.row, m.col, v);
            ocelo::subpixelOffsets(v, dr, dc);
            match.row += dr;
            match.col += dc;
        }
        matches.push_back(match);
    }
    return matches;
}

}  // namespace

uint64_t zkMemoriaCasamentos(int rows, int cols, int template_rows, int template_cols, int top) {
    if (rows <= 0 || cols <= 0 || top <= 0) return 0;
    const uint64_t cells = ocelo::times(static_cast<uint64_t>(rows), static_cast<uint64_t>(cols));
    const uint64_t kept = std::min<uint64_t>(static_cast<uint64_t>(top),
                                             mostMatches(rows, cols, template_rows, template_cols));
    const uint64_t grid = ocelo::times(std::min<uint64_t>(cells, static_cast<uint64_t>(kMostBuckets)), 4);
    return ocelo::plus({ocelo::strongestCellsBytes(cells), grid, ocelo::times(kept, kMatchBytes)});
}

std::vector<CASAMENTO> zkCasamentos(const IMGFLT& scores, const BUSCA_CASAMENTOS& busca) {
    return findMatches(scores, nullptr, busca);
}

std::vector<CASAMENTO> zkCasamentos(const IMGFLT& best, const IMGSHT& which, const BUSCA_CASAMENTOS& busca) {
    return findMatches(best, &which, busca);
}
