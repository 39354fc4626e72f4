// Normalised cross-correlation of one grey template over a grey image.
#include "ncc_parts.h"
#include "ocelo/freq.h"
#include "ocelo/match.h"

IMGFLT zkNCC(IMGGRY image, IMGGRY templ, bool mask) {
    IMGFLT pixels(image.rows(), image.cols());
    pixels = image;
    // Convolving with the turned weights correlates with the template.
    templ = ~IMGGRY(templ);
    IMGFLT scores = zkConv(std::move(pixels), ocelo::templateWeights(templ, mask), 's');
    if (scores.rows() != image.rows() || scores.cols() != image.cols()) return IMGFLT();

    float* values = scores.data();
    const bool scored = ocelo::visitWindowScales(image, templ.rows(), templ.cols(),
                                                 [values](size_t start, const double* scales, int count) {
                                                     float* row = values + start;
                                                     for (int j = 0; j < count; ++j) row[j] = ocelo::nccScore(row[j], scales[j]);
                                                 });
    return scored ? scores : IMGFLT();
}
