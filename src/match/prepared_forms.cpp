/*
 * Turns a template's weights into spectra and scores scenes against them. A scene is transformed,
 * combined with the weights' spectrum and brought back as a buffer of numerators, which are then
 * scored row by row with figures taken from the windows. In the grey and float forms correlate
 * must fill the buffer before the scores are asked for; the masked form does both in one call.
 * Scoring leaves the prepared object unchanged and works in the buffers passed in, so calls that
 * overlap need buffers of their own.
 */
#include "prepared_forms.h"

#include "bridge/image_headers.h"
#include "bridge/mat_rows.h"
#include "freq/spectrum.h"
#include "freq/transform.h"
#include "level_window_scales.h"
#include "ncc_parts.h"
#include "real_score_rows.h"
#include "score_bands.h"
#include "template_placement.h"
#include "unit_weights.h"

namespace ocelo {

namespace {

// Convolving with the turned weights correlates with the template; the
// window of mode 's' puts the template's anchor pixel over each pixel.
int windowX(int template_cols) { return template_cols / 2; }
// Output row i + y of the full convolution covers scene rows i + y - (template_rows - 1) to i + y.
// With 4 template rows y is 2, so the window of pixel i spans rows i - 1 to i + 2; with 5 rows y
// is also 2 and it spans i - 2 to i + 2.
int windowY(int template_rows) { return template_rows / 2; }

// The caller's weights keep the template's own order, as RealSpectrum hands the same vector to
// OutsideCorrection later; the turned form is made just for the transform.
std::unique_ptr<RealBuffer> weightSpectrum(const std::vector<double>& weights, int rows, int cols,
                                           int template_rows, int template_cols) {
    auto spectrum = std::make_unique<RealBuffer>(rows, cols, template_rows, template_cols);
    forwardTransformWeights(turned(weights), template_rows, template_cols, spectrum->get());
    return spectrum;
}

}  // namespace

GreySpectrum::GreySpectrum(const IMGGRY& templ, bool mask, int rows, int cols)
    : template_rows_(templ.rows()), template_cols_(templ.cols()) {
    IMGFLT weights = templateWeights(~templ, mask);
    const CvMat weight_matrix = headerOf(weights);
    // The full size of a linear convolution is asked for, so that the circular product of the
    // spectra does not wrap one edge of the scene onto the other: a 100 x 80 scene and a 5 x 5
    // template ask for 104 x 84.
    spectrum_ = createTransformBuffer(rows + template_rows_ - 1, cols + template_cols_ - 1, CV_32FC1);
    forwardTransform(&weight_matrix, spectrum_.get());
}

// Reads the size off the spectrum, so it has to be called before release().
StoreMat GreySpectrum::newBuffer() const { return StoreMat(spectrum_->rows, spectrum_->cols, CV_32FC1); }

void GreySpectrum::correlate(const IMGGRY& scene, CvMat* buffer) const {
    const int y = windowY(template_rows_);
    // The range handed on, y to y + scene.rows(), is the one that scoresInto reads its numerators
    // from.
    correlateTransform(scene, spectrum_.get(), buffer, y, y + scene.rows());
}

IMGFLT GreySpectrum::scores(const IMGGRY& scene, const CvMat* buffer) const {
    IMGFLT scores;
    scoresInto(scene, buffer, scores);
    return scores;
}

bool GreySpectrum::scoresInto(const IMGGRY& scene, const CvMat* buffer, IMGFLT& scores,
                              const ScoreRowSink& sink) const {
    // Each numerator is read where the inverse left it, and its score written
    // to the result: no intermediate copy of the window.
    const int cols = scene.cols();
    const int x = windowX(template_cols_), y = windowY(template_rows_);
    // The block comes without initial values, so a row has to be written before the sink is told
    // of it.
    scores.resizeUninitialised(scene.rows(), cols);
    const bool sound = scoreRowsInBands(scene, template_rows_, template_cols_, [&](int i, const double* scales) {
        const float* numerator = reinterpret_cast<const float*>(matRow(buffer, i + y)) + x;
        float* row = scores.data() + static_cast<size_t>(i) * cols;
        scoreRow(numerator, scales, cols, row);
        if (sink) sink(i, row);
    });
    // Rows may already have gone to the sink by now, so whatever it gathered must be dropped when
    // this returns false.
    if (!sound) {
        erro("Erro inesperado 1", "");
        scores = IMGFLT();
        return false;
    }
    return true;
}

RealSpectrum::RealSpectrum(const IMGFLT& templ, bool mask, int rows, int cols)
    : template_rows_(templ.rows()), template_cols_(templ.cols()), weights_(unitWeights(templ, mask)) {
    spectrum_ = weightSpectrum(weights_, rows, cols, template_rows_, template_cols_);
}

// The grid follows from one scene's range, and the same grid must go to correlate and to
// scoresInto: the numerators are made from values less its reference, and the edge correction is
// built from that same reference.
ValueGrid RealSpectrum::gridOf(float lo, float hi) const {
    return valueGridOf(lo, hi, static_cast<int64_t>(template_rows_) * template_cols_);
}

void RealSpectrum::correlate(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer) const {
    forwardTransformImage(scene, grid.reference, Placed::Values, buffer.get());
    correlateInPlace(spectrum_->get(), buffer.get(), windowY(template_rows_), scene.rows());
}

IMGFLT RealSpectrum::scores(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer) const {
    IMGFLT scores;
    scoresInto(scene, grid, buffer, scores);
    return scores;
}

void RealSpectrum::scoresInto(const IMGFLT& scene, const ValueGrid& grid, RealBuffer& buffer, IMGFLT& scores,
                              const ScoreRowSink& sink) const {
    const int rows = scene.rows(), cols = scene.cols();
    const int x = windowX(template_cols_), y = windowY(template_rows_);

    const TemplatePlacement placement(rows, cols, template_rows_, template_cols_);
    const OutsideCorrection outside(weights_, placement, template_rows_, template_cols_, cols, grid.reference);
    scores.resizeUninitialised(rows, cols);
    scoreBandsWith(
        rows, template_rows_,
        [&](int first, int end) {
            // The scales are made band by band, so their tables need not cover the whole scene at
            // once.
            return LevelWindowScales(scene, grid, template_rows_, template_cols_, first, end);
        },
        [&](int i, const double* scales) {
            double* numerator = windowRow(buffer.get(), x, y, i);
            // This changes the buffer itself, so a second scoresInto on the same numerators would
            // correct the edges twice; run correlate again first.
            outside.apply(i, numerator);
            float* row = scores.data() + static_cast<size_t>(i) * cols;
            scoreRealRow(numerator, scales, cols, row);
            if (sink) sink(i, row);
        });
}

// The three buffers are built with the same sizes, so that a spectrum in one can be multiplied
// into another.
MaskedBuffers::MaskedBuffers(int rows, int cols, int template_rows, int template_cols)
    : values(rows, cols, template_rows, template_cols),
      numerators(rows, cols, template_rows, template_cols),
      squares(rows, cols, template_rows, template_cols) {}

MaskedSpectra::MaskedSpectra(const IMGGRY& templ, const IMGGRY& mask, int rows, int cols, bool keep)
    : mask_(mask), weights_(unitWeights(templ, mask)), counts_(maskCounts(mask)) {
    // Without keep both spectrum pointers stay null, which is how scoresOf knows to make the
    // spectra for the scene.
    if (keep) keepSpectra(rows, cols);
}

MaskedSpectra::MaskedSpectra(const IMGFLT& templ, const IMGGRY& mask, int rows, int cols, bool keep)
    : mask_(mask), weights_(unitWeights(templ, mask)), counts_(maskCounts(mask)) {
    if (keep) keepSpectra(rows, cols);
}

void MaskedSpectra::keepSpectra(int rows, int cols) {
    weight_spectrum_ = weightSpectrum(weights_, rows, cols, mask_.rows(), mask_.cols());
    mask_spectrum_ = weightSpectrum(counts_, rows, cols, mask_.rows(), mask_.cols());
}

IMGFLT MaskedSpectra::scores(const IMGGRY& scene, const MaskRule& rule, MaskedBuffers& buffers) const {
    IMGFLT scores;
    scoresOf(scene, rule, buffers, scores);
    return scores;
}

IMGFLT MaskedSpectra::scores(const IMGFLT& scene, const MaskRule& rule, MaskedBuffers& buffers) const {
    IMGFLT scores;
    scoresOf(scene, rule, buffers, scores);
    return scores;
}

void MaskedSpectra::scoresInto(const IMGGRY& scene, const MaskRule& rule, MaskedBuffers& buffers,
                               IMGFLT& scores) const {
    scoresOf(scene, rule, buffers, scores);
}

void MaskedSpectra::scoresInto(const IMGFLT& scene, const MaskRule& rule, MaskedBuffers& buffers,
                               IMGFLT& scores) const {
    scoresOf(scene, rule, buffers, scores);
}

// The image's spectrum makes the numerators, then becomes its own window
// sums. Spectra that are not kept are made in the buffers they meet: the
// weights' in the numerators' own, the mask's in one of its own for the
// time of the window sums.
template <class Image>
void MaskedSpectra::scoresOf(const Image& scene, const MaskRule& rule, MaskedBuffers& buffers, IMGFLT& scores) const {
    const int rows = scene.rows(), cols = scene.cols();
    const int template_rows = mask_.rows(), template_cols = mask_.cols();
    const int y = windowY(template_rows);
    forwardTransformImage(scene, rule.reference, Placed::Values, buffers.values.get());
    if (weight_spectrum_) {
        // The product goes to a buffer of its own: the kept spectrum serves later scenes, and the
        // scene's spectrum is needed again for the window sums.
        multiplySpectra(buffers.values.get(), weight_spectrum_->get(), buffers.numerators.get());
        inverseDft(buffers.numerators.get(), y + rows);
    } else {
        forwardTransformWeights(turned(weights_), template_rows, template_cols, buffers.numerators.get());
        correlateInPlace(buffers.values.get(), buffers.numerators.get(), y, rows);
    }
    if (mask_spectrum_) {
        // The values buffer is both input and output here, so the scene's spectrum is lost from
        // this call on and the numerators must have been made before it.
        correlateWithMaskSpectrum(scene, y, rule, mask_spectrum_->get(), buffers.values.get(), buffers.values.get(),
                                  buffers.squares.get());
    } else {
        // Ends with this block, so that its memory is given back before the score image is sized.
        RealBuffer mask_spectrum(rows, cols, template_rows, template_cols);
        correlateWithMask(scene, mask_, rule, mask_spectrum, buffers.values.get(), buffers.values.get(),
                          buffers.squares.get());
    }
    scores.resizeUninitialised(rows, cols);
    maskedScoreRows(buffers.numerators.get(), buffers.values.get(), buffers.squares.get(), weights_, counts_, rule,
                    rows, cols, template_rows, template_cols, scores.data());
}

}  // namespace ocelo
