// The exact masked cross-correlation of a stack of templates under one
// mask, keeping the best score and its template's number at every pixel.
// The image's spectrum and its window sums under the mask are computed
// once; each template adds one forward transform and one inverse.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/memory_budget.h"
#include "masked_windows.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "real_spectrum.h"
#include "stack_best.h"
#include "unit_weights.h"
#include "value_grid.h"

namespace {

constexpr const char* kName = "zkMultNCCMascara";

// A worker's numerators and one plane's scores.
struct PlaneWork {
    // The buffer first takes a template's spectrum and is then overwritten by its numerators, so
    // one object serves plane after plane. The cast to size_t comes before the multiplication,
    // keeping a large rows * cols from overflowing int.
    PlaneWork(int rows, int cols, int template_rows, int template_cols)
        : numerators(rows, cols, template_rows, template_cols), scores(static_cast<size_t>(rows) * cols) {}
    ocelo::RealBuffer numerators;
    std::vector<float> scores;
};

// Since one mask serves every plane, the window sums depend on the image alone; the planes share
// them and the spectrum, and only the numerators change. Callers must already have matched the
// mask to the template's shape and sized both outputs to the image.
template <class Image, class Stack>
void keepBestMasked(const Image& image, const Stack& templates, const IMGGRY& mask, const ocelo::MaskRule& rule,
                    bool absolute, IMGFLT& best, IMGSHT& best_template) {
    const int rows = image.rows(), cols = image.cols();
    const int template_rows = templates.rows(), template_cols = templates.cols();
    const std::vector<double> counts = ocelo::maskCounts(mask);
    ocelo::RealBuffer spectrum(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformImage(image, rule.reference, ocelo::Placed::Values, spectrum.get());
    ocelo::RealBuffer sums(rows, cols, template_rows, template_cols);
    ocelo::RealBuffer squares(rows, cols, template_rows, template_cols);
    {
        // The block frees the mask's spectrum before the workers make their own buffers; the
        // memory estimate counts the larger of the two, not their sum.
        ocelo::RealBuffer mask_spectrum(rows, cols, template_rows, template_cols);
        // The spectrum goes in as values, apart from sums, so it survives: every plane is still to
        // be correlated with it.
        ocelo::correlateWithMask(image, mask, rule, mask_spectrum, spectrum.get(), sums.get(), squares.get());
    }
    const size_t pixels = static_cast<size_t>(rows) * cols;
    // One worker's share, formed like the figure zkMemoriaMultNCCMascara gives to stackWorkers;
    // change both together. A 1000 x 800 image adds 3,200,000 bytes of scores.
    const size_t work_bytes = ocelo::RealBuffer::bytes(rows, cols, template_rows, template_cols) + pixels * 4;
    ocelo::keepBestOverPlanes(
        templates.planes(), rows, cols, work_bytes,
        [&] { return std::make_unique<PlaneWork>(rows, cols, template_rows, template_cols); },
        [&](int k, std::unique_ptr<PlaneWork>& work, float* best_score, int16_t* best_number) {
            // Kept in the template's own order, because maskedScoreRows sums them over the part of
            // a window inside the image; only the transform takes the turned copy.
            const std::vector<double> weights = ocelo::unitWeights(templates(k), mask);
            ocelo::forwardTransformWeights(ocelo::turned(weights), template_rows, template_cols,
                                           work->numerators.get());
            // The second argument is overwritten, so the shared spectrum must stay first. The row
            // offset has to equal the one maskedScoreRows reads with, 2 for a template of 5 rows.
            ocelo::correlateInPlace(spectrum.get(), work->numerators.get(), template_rows / 2, rows);
            float* scores = work->scores.data();
            ocelo::maskedScoreRows(work->numerators.get(), sums.get(), squares.get(), weights, counts, rule, rows,
                                   cols, template_rows, template_cols, scores);
            // Plane numbers are stored in 16 bits, so 32767 is the highest that can be recorded.
            const auto plane = static_cast<int16_t>(k);
            for (size_t p = 0; p < pixels; ++p) {
                // With absolute set, -0.9 beats 0.8 and is stored as 0.9: the sign is lost.
                const float score = absolute ? std::fabs(scores[p]) : scores[p];
                // Strictly greater: the lower plane stays among equal
                // scores, and NaN never wins.
                if (score > best_score[p]) {
                    best_score[p] = score;
                    best_number[p] = plane;
                }
            }
        },
        best.data(), best_template.data());
}

// Compares the shape, not the pixel count: a 3 x 5 mask is refused for a 5 x 3 template, though
// both have 15 pixels, since mask and template are read with one index.
bool maskFits(const IMGGRY& mask, int template_rows, int template_cols) {
    if (mask.rows() == template_rows && mask.cols() == template_cols) return true;
    erro(std::string("Erro ") + kName + ": mascara de tamanho diferente do modelo", "");
    return false;
}

bool withinBudget(int rows, int cols, int planes, int template_rows, int template_cols, bool real) {
    return ocelo::withinBudget(kName,
                               zkMemoriaMultNCCMascara(rows, cols, planes, template_rows, template_cols, real));
}

}  // namespace

void zkMultNCCMascara(IMGGRY image, I3DGRY templates, IMGGRY mask, IMGFLT& best, IMGSHT& best_template,
                      bool absolute) {
    const int rows = image.rows(), cols = image.cols();
    // Comes before the outputs are touched: a refusal here leaves them as the caller passed them,
    // while the later refusals leave them reset.
    if (!withinBudget(rows, cols, templates.planes(), templates.rows(), templates.cols(), false)) return;
    ocelo::resetBestOutputs(rows, cols, false, best, best_template);
    if (!ocelo::soundStack(templates, rows, cols, kName)) return;
    if (!maskFits(mask, templates.rows(), templates.cols())) return;
    keepBestMasked(image, templates, mask, ocelo::greyMaskRule(mask), absolute, best, best_template);
}

void zkMultNCCMascara(IMGFLT image, I3DFLT templates, IMGGRY mask, IMGFLT& best, IMGSHT& best_template,
                      bool absolute) {
    const int rows = image.rows(), cols = image.cols();
    if (!withinBudget(rows, cols, templates.planes(), templates.rows(), templates.cols(), true)) return;
    ocelo::resetBestOutputs(rows, cols, false, best, best_template);
    if (!ocelo::soundStack(templates, rows, cols, kName)) return;
    if (!maskFits(mask, templates.rows(), templates.cols())) return;
    float lo, hi;
    // One NaN or infinity would spread through the transform to every pixel's score, so the whole
    // image is refused. The range found here also sets the rule's reference and flat limit.
    if (!ocelo::finiteRange(image, lo, hi)) {
        erro(std::string("Erro ") + kName + ": imagem com valor nao finito", "");
        return;
    }
    // Only pixels under the mask must be finite, as the others get weight 0. The shared index p
    // relies on maskFits having passed.
    for (int k = 0; k < templates.planes(); ++k) {
        const IMGFLT& plane = templates(k);
        for (int p = 0; p < plane.total(); ++p) {
            if (mask.data()[p] != 0 && !std::isfinite(plane.data()[p])) {
                erro(std::string("Erro ") + kName + ": modelo com valor nao finito", "");
                return;
            }
        }
    }
    // With 100 counted pixels and a largest deviation of 2 from the reference, spreads up to 2^-36
    // * 400, about 5.8e-9, count as flat.
    keepBestMasked(image, templates, mask, ocelo::realMaskRule(mask, lo, hi), absolute, best, best_template);
}
