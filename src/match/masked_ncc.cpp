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
#include "prepared_forms.h"

namespace {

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
    const ocelo::MaskedSpectra prepared(templ, mask, image.rows(), image.cols(), false);
    ocelo::MaskedBuffers buffers(image.rows(), image.cols(), templ.rows(), templ.cols());
    return prepared.scores(image, prepared.greyRule(), buffers);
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
    const ocelo::MaskedSpectra prepared(templ, mask, image.rows(), image.cols(), false);
    ocelo::MaskedBuffers buffers(image.rows(), image.cols(), templ.rows(), templ.cols());
    return prepared.scores(image, prepared.realRule(lo, hi), buffers);
}
