// The exact masked cross-correlation: the mask selects the template's and
// the window's pixels alike. Four double-precision transforms (the image's
// values less a reference, their squares, the masked weights, the mask) and
// three inverses give, for every window, the numerator and the sum and sum
// of squares of its counted pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bridge/memory_budget.h"
#include "freq/transform.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "masked_windows.h"
#include "real_spectrum.h"
#include "unit_weights.h"
#include "value_grid.h"

namespace {

// One template: the image's spectrum makes the numerators, then becomes its
// own window sums.
template <class Image>
IMGFLT maskedScores(const Image& image, const std::vector<double>& weights, const IMGGRY& mask,
                    const ocelo::MaskRule& rule) {
    const int rows = image.rows(), cols = image.cols();
    const int template_rows = mask.rows(), template_cols = mask.cols();
    ocelo::RealBuffer values(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformImage(image, rule.reference, ocelo::Placed::Values, values.get());
    ocelo::RealBuffer numerators(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformWeights(ocelo::turned(weights), template_rows, template_cols, numerators.get());
    ocelo::correlateInPlace(values.get(), numerators.get(), template_rows / 2, rows);
    ocelo::RealBuffer squares(rows, cols, template_rows, template_cols);
    {
        ocelo::RealBuffer mask_spectrum(rows, cols, template_rows, template_cols);
        ocelo::correlateWithMask(image, mask, rule, mask_spectrum, values.get(), values.get(), squares.get());
    }
    IMGFLT scores;
    scores.resizeUninitialised(rows, cols);
    ocelo::maskedScoreRows(numerators.get(), values.get(), squares.get(), weights, ocelo::maskCounts(mask), rule,
                           rows, cols, template_rows, template_cols, scores.data());
    return scores;
}

template <class Image>
bool soundOperands(const Image& image, const Image& templ, const IMGGRY& mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkNCCMascara: matriz vazia", "");
        return false;
    }
    if (mask.rows() != templ.rows() || mask.cols() != templ.cols()) {
        erro("Erro zkNCCMascara: mascara de tamanho diferente do modelo", "");
        return false;
    }
    return true;
}

bool withinBudget(int rows, int cols, int template_rows, int template_cols, bool real) {
    return ocelo::withinBudget("zkNCCMascara", zkMemoriaNCCMascara(rows, cols, template_rows, template_cols, real));
}

}  // namespace

IMGFLT zkNCCMascara(IMGGRY image, IMGGRY templ, IMGGRY mask) {
    if (!soundOperands(image, templ, mask)) return IMGFLT();
    if (!withinBudget(image.rows(), image.cols(), templ.rows(), templ.cols(), false)) return IMGFLT();
    return maskedScores(image, ocelo::unitWeights(templ, mask), mask, ocelo::greyMaskRule(mask));
}

IMGFLT zkNCCMascara(IMGFLT image, IMGFLT templ, IMGGRY mask) {
    if (!soundOperands(image, templ, mask)) return IMGFLT();
    float lo, hi;
    if (!ocelo::finiteRange(image, lo, hi)) {
        erro("Erro zkNCCMascara: imagem com valor nao finito", "");
        return IMGFLT();
    }
    for (int k = 0; k < templ.total(); ++k) {
        if (mask.data()[k] != 0 && !std::isfinite(templ.data()[k])) {
            erro("Erro zkNCCMascara: modelo com valor nao finito", "");
            return IMGFLT();
        }
    }
    if (!withinBudget(image.rows(), image.cols(), templ.rows(), templ.cols(), true)) return IMGFLT();
    return maskedScores(image, ocelo::unitWeights(templ, mask), mask, ocelo::realMaskRule(mask, lo, hi));
}
