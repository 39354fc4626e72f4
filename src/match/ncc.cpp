// Normalised cross-correlation of one grey template over a grey image.
#include "freq/spectrum.h"
#include "ncc_parts.h"
#include "ocelo/match.h"

IMGFLT zkNCC(IMGGRY image, IMGGRY templ, bool mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkConv: matriz vazia", "");
        return IMGFLT();
    }
    // Convolving with the turned weights correlates with the template; the
    // window of mode 's' puts the template's anchor pixel over each pixel.
    templ = ~IMGGRY(templ);
    IMGFLT weights = ocelo::templateWeights(templ, mask);
    const CvMat weight_matrix = ocelo::headerOf(weights);
    IMGFLT scores(image.rows(), image.cols());
    CvMat score_matrix = ocelo::headerOf(scores);
    const ocelo::ConvWindow same = {image.rows(), image.cols(), templ.cols() / 2, templ.rows() / 2};
    ocelo::convolveFull(image, &weight_matrix, same, &score_matrix);

    float* values = scores.data();
    const bool scored = ocelo::visitWindowScales(image, templ.rows(), templ.cols(),
                                                 [values](size_t start, const double* scales, int count) {
                                                     float* row = values + start;
                                                     for (int j = 0; j < count; ++j) row[j] = ocelo::nccScore(row[j], scales[j]);
                                                 });
    return scored ? scores : IMGFLT();
}
