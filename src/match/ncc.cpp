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

    std::vector<double> denominators;
    if (!ocelo::windowDenominators(image, templ.rows(), templ.cols(), denominators)) return IMGFLT();
    float* values = scores.data();
    for (size_t k = 0; k < denominators.size(); ++k) values[k] = ocelo::nccScore(values[k], denominators[k]);
    return scores;
}
