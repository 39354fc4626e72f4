// Normalised cross-correlation of one grey template over a grey image.
#include "bridge/store_mat.h"
#include "bridge/memory_budget.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "prepared_forms.h"

IMGFLT zkNCC(IMGGRY image, IMGGRY templ, bool mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkConv: matriz vazia", "");
        return IMGFLT();
    }
    if (!ocelo::withinBudget("zkNCC", zkMemoriaNCC(image.rows(), image.cols(), templ.rows(), templ.cols())))
        return IMGFLT();
    // The template prepared for this one scene; its spectrum goes before
    // the scores are made.
    ocelo::GreySpectrum prepared(templ, mask, image.rows(), image.cols());
    ocelo::StoreMat numerators = prepared.newBuffer();
    prepared.correlate(image, numerators.get());
    prepared.release();
    return prepared.scores(image, numerators.get());
}
