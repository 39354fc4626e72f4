// Normalised cross-correlation of one grey template over a grey image.
#include "bridge/memory_budget.h"
#include "bridge/mat_rows.h"
#include "freq/spectrum.h"
#include "ncc_parts.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "score_bands.h"

IMGFLT zkNCC(IMGGRY image, IMGGRY templ, bool mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkConv: matriz vazia", "");
        return IMGFLT();
    }
    if (!ocelo::withinBudget("zkNCC", zkMemoriaNCC(image.rows(), image.cols(), templ.rows(), templ.cols())))
        return IMGFLT();
    // Convolving with the turned weights correlates with the template; the
    // window of mode 's' puts the template's anchor pixel over each pixel.
    templ = ~IMGGRY(templ);
    IMGFLT weights = ocelo::templateWeights(templ, mask);
    const CvMat weight_matrix = ocelo::headerOf(weights);
    const ocelo::ConvWindow same = {image.rows(), image.cols(), templ.cols() / 2, templ.rows() / 2};
    const ocelo::StoreMat full = ocelo::convolveFullInPlace(image, &weight_matrix, same);

    // Each numerator is read where the inverse left it, and its score written
    // to the result: no intermediate copy of the window.
    const int cols = image.cols();
    IMGFLT scores;
    scores.resizeUninitialised(image.rows(), cols);
    const bool sound = ocelo::scoreRowsInBands(image, templ.rows(), templ.cols(), [&](int i, const double* scales) {
        const float* numerator = reinterpret_cast<const float*>(ocelo::matRow(full.get(), i + same.y)) + same.x;
        ocelo::scoreRow(numerator, scales, cols, scores.data() + static_cast<size_t>(i) * cols);
    });
    if (!sound) {
        erro("Erro inesperado 1", "");
        return IMGFLT();
    }
    return scores;
}
