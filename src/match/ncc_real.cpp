// Normalised cross-correlation of one float template over a float image:
// double-precision transforms of the values less a reference, exact integer
// window sums of their levels.
#include "bridge/memory_budget.h"
#include "level_window_scales.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "real_score_rows.h"
#include "real_spectrum.h"
#include "score_bands.h"
#include "unit_weights.h"
#include "value_grid.h"

IMGFLT zkNCC(IMGFLT image, IMGFLT templ, bool mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkConv: matriz vazia", "");
        return IMGFLT();
    }
    float lo, hi, unused_lo, unused_hi;
    if (!ocelo::finiteRange(image, lo, hi)) {
        erro("Erro zkNCC: imagem com valor nao finito", "");
        return IMGFLT();
    }
    if (!ocelo::finiteRange(templ, unused_lo, unused_hi)) {
        erro("Erro zkNCC: modelo com valor nao finito", "");
        return IMGFLT();
    }
    const int rows = image.rows(), cols = image.cols();
    const int template_rows = templ.rows(), template_cols = templ.cols();
    if (!ocelo::withinBudget("zkNCC", zkMemoriaNCC(rows, cols, template_rows, template_cols, true)))
        return IMGFLT();

    const ocelo::ValueGrid grid = ocelo::valueGridOf(lo, hi, static_cast<int64_t>(templ.total()));
    const std::vector<double> weights = ocelo::unitWeights(templ, mask);
    // Convolving with the turned weights correlates with the template; the
    // window of mode 's' puts the template's anchor pixel over each pixel.
    const int window_x = template_cols / 2, window_y = template_rows / 2;
    ocelo::RealBuffer numerators(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformImage(image, grid.reference, ocelo::Placed::Values, numerators.get());
    {
        ocelo::RealBuffer template_spectrum(rows, cols, template_rows, template_cols);
        ocelo::forwardTransformWeights(ocelo::turned(weights), template_rows, template_cols, template_spectrum.get());
        ocelo::correlateInPlace(template_spectrum.get(), numerators.get(), window_y, rows);
    }

    const ocelo::TemplatePlacement placement(rows, cols, template_rows, template_cols);
    const ocelo::OutsideCorrection outside(weights, placement, template_rows, template_cols, cols, grid.reference);
    IMGFLT scores;
    scores.resizeUninitialised(rows, cols);
    ocelo::scoreBandsWith(
        rows, template_rows,
        [&](int first, int end) {
            return ocelo::LevelWindowScales(image, grid, template_rows, template_cols, first, end);
        },
        [&](int i, const double* scales) {
            double* numerator = ocelo::windowRow(numerators.get(), window_x, window_y, i);
            outside.apply(i, numerator);
            ocelo::scoreRealRow(numerator, scales, cols, scores.data() + static_cast<size_t>(i) * cols);
        });
    return scores;
}
