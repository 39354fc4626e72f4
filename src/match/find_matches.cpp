// The matches of a score map, or of a stack's best scores and template
// numbers: the strongest local maxima among the positions searched, none
// overlapping a better one by more than half of the template's window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "bridge/memory_budget.h"
#include "match/strongest_cells.h"
#include "match/subpixel_peak.h"
#include "ocelo/peaks.h"

namespace {

constexpr const char* kOperation = "zkCasamentos";

// Bytes per match kept: its cell, its place in the grid of kept matches and
// its entry in the result, each in a container grown by doubling.
constexpr uint64_t kMatchBytes = 128;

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
};

// The matches kept so far, by buckets of the reach within which a match can
// drop another, so that each candidate meets only its neighbours.
class KeptMatches {
public:
    explicit KeptMatches(const BUSCA_CASAMENTOS& busca)
        : tr_(busca.template_rows), tc_(busca.template_cols), distance_(busca.min_distance) {
        bucket_rows_ = std::max(1, static_cast<int>(std::ceil(std::max(tr_ / 2.0, distance_))));
        bucket_cols_ = std::max(1, static_cast<int>(std::ceil(std::max(tc_ / 2.0, distance_))));
    }

    /// Keeps the match at (row, col) unless a match kept lies too near.
    bool keep(int row, int col, int templ) {
        const int64_t br = row / bucket_rows_, bc = col / bucket_cols_;
        for (int64_t i = br - 1; i <= br + 1; ++i)
            for (int64_t j = bc - 1; j <= bc + 1; ++j) {
                const auto at = buckets_.find(key(i, j));
                if (at == buckets_.end()) continue;
                for (size_t k : at->second) {
                    if (drops(kept_[k], row, col)) return false;
                }
            }
        buckets_[key(br, bc)].push_back(kept_.size());
        kept_.push_back(Kept{row, col, templ});
        return true;
    }

    const std::vector<Kept>& kept() const { return kept_; }

private:
    static uint64_t key(int64_t i, int64_t j) {
        return (static_cast<uint64_t>(i + 1) << 32) ^ static_cast<uint64_t>(static_cast<uint32_t>(j + 1));
    }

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
    std::unordered_map<uint64_t, std::vector<size_t>> buckets_;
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

    KeptMatches kept(busca);
    ocelo::strongestCells(source, busca.top, [&](const ocelo::Cell& cell) {
        const int row = static_cast<int>(cell.index / static_cast<uint64_t>(cols));
        const int col = static_cast<int>(cell.index % static_cast<uint64_t>(cols));
        return kept.keep(row, col, cell.tie);
    });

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
    return ocelo::plus(ocelo::strongestCellsBytes(cells, top), ocelo::times(kept, kMatchBytes));
}

std::vector<CASAMENTO> zkCasamentos(const IMGFLT& scores, const BUSCA_CASAMENTOS& busca) {
    return findMatches(scores, nullptr, busca);
}

std::vector<CASAMENTO> zkCasamentos(const IMGFLT& best, const IMGSHT& which, const BUSCA_CASAMENTOS& busca) {
    return findMatches(best, &which, busca);
}
