/*
 * Turns rows of double-precision numerators and window scales into float scores, written out
 * directly or folded into a running best with its plane number. The outside correction changes
 * numerators in place, so a row must be corrected before it is scored.
 */
#include "real_score_rows.h"

#include <cmath>

#include "row_loop.h"

namespace ocelo {

OCELO_ROW_LOOP void scoreRealRow(const double* __restrict numerators, const double* __restrict scales, int count,
                                 float* __restrict scores) {
    for (int j = 0; j < count; ++j) scores[j] = realScore(numerators[j], scales[j]);
}

namespace {

// Written without branches (both stores always made), so that it vectorises.
template <bool Absolute>
void keepBest(const double* __restrict numerators, const double* __restrict scales, int count, int16_t plane,
              float* __restrict best, int16_t* __restrict number) {
    for (int j = 0; j < count; ++j) {
        float score = realScore(numerators[j], scales[j]);
        if (Absolute) score = std::fabs(score);
        // A NaN compares as not greater, so both outputs stay. Over a best of 0.5 from plane 2, a
        // score of -0.8 from plane 3 wins, as 0.8, only under Absolute.
        const bool better = score > best[j];
        best[j] = better ? score : best[j];
        number[j] = better ? plane : number[j];
    }
}

}  // namespace

OCELO_ROW_LOOP void keepBestRealRow(const double* numerators, const double* scales, int count, bool absolute,
                                    int16_t plane, float* best, int16_t* number) {
    // Decided once per row, which keeps the mode test out of the loop.
    if (absolute) {
        keepBest<true>(numerators, scales, count, plane, best, number);
    } else {
        keepBest<false>(numerators, scales, count, plane, best, number);
    }
}

OutsideCorrection::OutsideCorrection(const std::vector<double>& weights, const TemplatePlacement& placement,
                                     int template_rows, int template_cols, int image_cols, double reference)
    : placement_(placement),
      sums_(weights.data(), template_rows, template_cols),
      image_cols_(image_cols),
      reference_(reference) {}

void OutsideCorrection::apply(int i, double* numerators) const {
    if (reference_ == 0.0) return;
    const TemplateSpan rows = placement_.rowsInside(i);
    auto correct = [&](int first, int end) {
        // With a reference of 10 and inside weights summing to 0.25, the numerator gains 2.5.
        for (int j = first; j < end; ++j) numerators[j] += reference_ * sums_.sum(rows, placement_.colsInside(j));
    };
    // When the window loses rows, even its central columns miss weights, so the whole row is
    // corrected.
    if (!placement_.wholeRows(i)) {
        correct(0, image_cols_);
        return;
    }
    correct(0, placement_.firstWholeColumn());
    correct(placement_.endWholeColumns(), image_cols_);
}

}  // namespace ocelo
