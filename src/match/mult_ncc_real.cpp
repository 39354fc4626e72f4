// Normalised cross-correlation of a stack of float templates over a float
// image, keeping the best score and its template's number at every pixel:
// the image's spectrum and the window scales computed once for the stack.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bridge/memory_budget.h"
#include "bridge/pool.h"
#include "level_window_scales.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "real_score_rows.h"
#include "real_spectrum.h"
#include "score_bands.h"
#include "stack_best.h"
#include "unit_weights.h"
#include "value_grid.h"

namespace {

bool finitePlanes(const I3DFLT& templates) {
    float lo, hi;
    for (int k = 0; k < templates.planes(); ++k)
        if (!ocelo::finiteRange(templates(k), lo, hi)) return false;
    return true;
}

}  // namespace

void zkMultNCC(IMGFLT image, I3DFLT templates, IMGFLT& best, IMGSHT& best_template, bool absolute, bool mask) {
    const int rows = image.rows();
    const int cols = image.cols();
    const int template_rows = templates.rows();
    const int template_cols = templates.cols();
    // Before the outputs are touched: a refused stack leaves them as they were.
    if (!ocelo::withinBudget("zkMultNCC",
                             zkMemoriaMultNCC(rows, cols, templates.planes(), template_rows, template_cols, true)))
        return;
    const bool one_sound_plane = templates.planes() == 1 && templates.planesHaveStackSize() && template_rows > 0 &&
                                 template_cols > 0 && rows > 0 && cols > 0;
    ocelo::resetBestOutputs(rows, cols, one_sound_plane, best, best_template);
    if (!ocelo::soundStack(templates, rows, cols)) return;
    float lo, hi;
    if (!ocelo::finiteRange(image, lo, hi)) {
        erro("Erro zkMultNCC: imagem com valor nao finito", "");
        return;
    }
    if (!finitePlanes(templates)) {
        erro("Erro zkMultNCC: modelo com valor nao finito", "");
        return;
    }

    const ocelo::ValueGrid grid =
        ocelo::valueGridOf(lo, hi, static_cast<int64_t>(template_rows) * template_cols);
    ocelo::RealBuffer image_spectrum(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformImage(image, grid.reference, ocelo::Placed::Values, image_spectrum.get());
    const CvMat* spectrum = image_spectrum.get();
    const ocelo::TemplatePlacement placement(rows, cols, template_rows, template_cols);
    const int window_x = template_cols / 2;
    const int window_y = template_rows / 2;

    // The numerators of plane k, left in `buffer`, and what corrects them
    // at the edges.
    auto transformPlane = [&](int k, ocelo::RealBuffer& buffer) {
        const std::vector<double> weights = ocelo::unitWeights(templates(k), mask);
        ocelo::forwardTransformWeights(ocelo::turned(weights), template_rows, template_cols, buffer.get());
        ocelo::correlateInPlace(spectrum, buffer.get(), window_y, rows);
        return ocelo::OutsideCorrection(weights, placement, template_rows, template_cols, cols, grid.reference);
    };
    auto numerators = [&](ocelo::RealBuffer& buffer, int i) {
        return ocelo::windowRow(buffer.get(), window_x, window_y, i);
    };
    auto newBuffer = [&] { return ocelo::RealBuffer(rows, cols, template_rows, template_cols); };
    auto levelScales = [&](int first) {
        return ocelo::LevelWindowScales(image, grid, template_rows, template_cols, first);
    };

    // One template: its scores are formed with each band's scales as they
    // come, as zkNCC does, with no image-sized array of scales. Every pixel
    // improves on -infinito unless its score is not a number.
    if (templates.planes() == 1) {
        ocelo::RealBuffer buffer = newBuffer();
        const ocelo::OutsideCorrection outside = transformPlane(0, buffer);
        const float none = static_cast<float>(-infinito);
        ocelo::scoreBandsWith(rows, template_rows, levelScales, [&](int i, const double* scales) {
            const size_t start = static_cast<size_t>(i) * cols;
            float* score = best.data() + start;
            int16_t* number = best_template.data() + start;
            double* numerator = numerators(buffer, i);
            outside.apply(i, numerator);
            ocelo::scoreRealRow(numerator, scales, cols, score);
            for (int j = 0; j < cols; ++j) {
                const float value = absolute ? std::fabs(score[j]) : score[j];
                const bool scored = !std::isnan(value);
                score[j] = scored ? value : none;
                number[j] = scored ? int16_t{0} : number[j];
            }
        });
        return;
    }

    // Every plane is scored against the same window scales.
    ocelo::StoreArray<double> scales(static_cast<size_t>(rows) * cols);
    ocelo::scoreBandsWith(rows, template_rows, levelScales, [&](int i, const double* row) {
        std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
    });
    const int band = ocelo::scoreBandRows(0);
    ocelo::keepBestOverPlanes(
        templates.planes(), rows, cols, ocelo::RealBuffer::bytes(rows, cols, template_rows, template_cols),
        newBuffer,
        [&](int k, ocelo::RealBuffer& buffer, float* best_score, int16_t* best_number) {
            const ocelo::OutsideCorrection outside = transformPlane(k, buffer);
            ocelo::parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& bands) {
                for (int i = bands.start * band; i < std::min(rows, bands.end * band); ++i) {
                    const size_t start = static_cast<size_t>(i) * cols;
                    double* numerator = numerators(buffer, i);
                    outside.apply(i, numerator);
                    ocelo::keepBestRealRow(numerator, scales.data() + start, cols, absolute,
                                           static_cast<int16_t>(k), best_score + start, best_number + start);
                }
            });
        },
        best.data(), best_template.data());
}
