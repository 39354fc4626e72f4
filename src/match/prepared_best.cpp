/*
 * Finds the single best cell of a score map in two stages. row() reduces a row to its best ranking
 * value and column and stores them under that row's own index, so calls for different rows write
 * different elements. match() then compares these per-row results, so it must wait until the rows
 * have been told, and reads the winner's score from the map itself.
 */
#include "prepared_best.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "bridge/memory_budget.h"
#include "subpixel_peak.h"

namespace ocelo {

bool RunningBest::serves(const BUSCA_CASAMENTOS& s) {
    return s.top == 1 && s.template_rows >= 1 && s.template_cols >= 1 && !std::isnan(s.min_score) &&
           std::isfinite(s.min_distance) && s.min_distance >= 0;
}

// Without border, 5 template rows over 10 map rows give rows 2 to 7, and 4 template rows give rows
// 1 to 7. The floor goes one step below min_score because row() compares strictly and a score
// equal to min_score has to pass. A row not told keeps column -1, which match() skips.
RunningBest::RunningBest(const BUSCA_CASAMENTOS& search, int rows, int cols)
    : search_(search),
      rows_(rows),
      cols_(cols),
      // The positions searched and the floor, as zkCasamentos takes them.
      row0_(search.border ? 0 : (search.template_rows - 1) / 2),
      row1_(search.border ? rows : rows - search.template_rows / 2),
      col0_(search.border ? 0 : (search.template_cols - 1) / 2),
      col1_(search.border ? cols : cols - search.template_cols / 2),
      floor_(std::nextafter(search.min_score, -INFINITY)),
      best_(static_cast<size_t>(std::max(rows, 0)), 0.0f),
      at_(static_cast<size_t>(std::max(rows, 0)), -1) {}

void RunningBest::row(int i, const float* scores) {
    if (i < row0_ || i >= row1_) return;
    // The greatest candidate first, in a loop without branches that
    // vectorises, then the first column that holds it: among equal values
    // the first column stays. NaN and infinities are no candidates.
    const bool modulus = search_.absolute;
    const float floor = floor_;
    float best = -INFINITY;
    bool any = false;
    for (int j = col0_; j < col1_; ++j) {
        const float v = modulus ? std::fabs(scores[j]) : scores[j];
        const bool candidate = v > floor && std::fabs(v) <= FLT_MAX;
        best = candidate && v > best ? v : best;
        any |= candidate;
    }
    int at = -1;
    if (any) {
        for (int j = col0_; j < col1_ && at < 0; ++j) {
            const float v = modulus ? std::fabs(scores[j]) : scores[j];
            // Exact equality works here because v is computed just as in the loop that found best.
            if (v == best && v > floor) at = j;
        }
    }
    best_[static_cast<size_t>(i)] = best;
    at_[static_cast<size_t>(i)] = at;
}

std::vector<CASAMENTO> RunningBest::match(const IMGFLT& scores) const {
    if (!withinBudget("zkCasamentos",
                      zkMemoriaCasamentos(rows_, cols_, search_.template_rows, search_.template_cols, 1)))
        return {};
    int row = -1;
    for (int i = std::max(row0_, 0); i < std::min(row1_, rows_); ++i) {
        const size_t k = static_cast<size_t>(i);
        // Rows are compared in ascending order and strictly, so the lower of two equal rows wins
        // whatever order they were told in.
        if (at_[k] >= 0 && (row < 0 || best_[k] > best_[static_cast<size_t>(row)])) row = i;
    }
    if (row < 0) return {};
    const int col = at_[static_cast<size_t>(row)];
    // The map's own value goes into the match: a cell that ranked by a modulus of 0.9 can report
    // -0.9.
    CASAMENTO match{static_cast<double>(row), static_cast<double>(col), scores(row, col), 0};
    if (search_.subpixel) {
        // The 3 x 3 ranking values, NaN outside the positions searched.
        double v[3][3], dr = 0, dc = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const int i = row + a - 1, j = col + b - 1;
                const bool in = i >= row0_ && i < row1_ && j >= col0_ && j < col1_;
                // The range is tested first, so a neighbour outside it is not read from the map.
                const float value = in ? scores(i, j) : std::numeric_limits<float>::quiet_NaN();
                v[a][b] = search_.absolute ? std::fabs(value) : value;
            }
        subpixelOffsets(v, dr, dc);
        match.row += dr;
        match.col += dc;
    }
    return {match};
}

}  // namespace ocelo
