// Normalised cross-correlation of one float template over a float image:
// double-precision transforms of the values less a reference, exact integer
// window sums of their levels.
#include "bridge/memory_budget.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "prepared_forms.h"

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

    // The template prepared for this one scene; its spectrum goes before
    // the scores are made.
    ocelo::RealBuffer numerators(rows, cols, template_rows, template_cols);
    ocelo::RealSpectrum prepared(templ, mask, rows, cols);
    const ocelo::ValueGrid grid = prepared.gridOf(lo, hi);
    prepared.correlate(image, grid, numerators);
    prepared.release();
    return prepared.scores(image, grid, numerators);
}
