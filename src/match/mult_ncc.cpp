// Normalised cross-correlation of a stack of templates, keeping the best
// score and its template's number at every pixel. The image's spectrum and
// the window denominators are computed once for the whole stack.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bridge/cv_owned.h"
#include "bridge/memory_budget.h"
#include "bridge/mat_rows.h"
#include "bridge/pool.h"
#include "freq/spectrum.h"
#include "freq/transform.h"
#include "ncc_parts.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "score_bands.h"
#include "stack_best.h"

void zkMultNCC(IMGGRY image, I3DGRY templates, IMGFLT& best, IMGSHT& best_template, bool absolute, bool mask) {
    const int rows = image.rows();
    const int cols = image.cols();
    const int template_rows = templates.rows();
    const int template_cols = templates.cols();
    // Before the outputs are touched: a refused stack leaves them as they were.
    if (!ocelo::withinBudget("zkMultNCC",
                             zkMemoriaMultNCC(rows, cols, templates.planes(), template_rows, template_cols)))
        return;

    // A single sound template writes every best score itself, so its fill
    // is left out.
    const bool one_sound_plane = templates.planes() == 1 && templates.planesHaveStackSize() && template_rows > 0 &&
                                 template_cols > 0 && rows > 0 && cols > 0;
    ocelo::resetBestOutputs(rows, cols, one_sound_plane, best, best_template);
    if (!ocelo::soundStack(templates, rows, cols)) return;

    const int transform_rows = rows + template_rows - 1;
    const int transform_cols = cols + template_cols - 1;
    ocelo::StoreMat image_spectrum = ocelo::createTransformBuffer(transform_rows, transform_cols, CV_32FC1);
    ocelo::forwardTransform(image, image_spectrum.get());
    const CvMat* spectrum = image_spectrum.get();

    const int window_x = template_cols / 2;
    const int window_y = template_rows / 2;

    // The numerators of plane k, left in `buffer`: row i of them starts at
    // numerators(buffer, i).
    auto transformPlane = [&](int k, CvMat* buffer) {
        IMGFLT weights = ocelo::templateWeights(~templates(k), mask);
        const CvMat weight_matrix = ocelo::headerOf(weights);
        ocelo::forwardTransform(&weight_matrix, buffer);
        ocelo::multiplySpectra(spectrum, buffer, buffer);
        ocelo::inverseDft(buffer, window_y + rows);
    };
    auto numerators = [&](const CvMat* buffer, int i) {
        return reinterpret_cast<const float*>(ocelo::matRow(buffer, i + window_y)) + window_x;
    };
    auto keepBest = [&](const CvMat* buffer, int i, const double* scales, int k, float* best_score,
                        int16_t* best_number) {
        const size_t start = static_cast<size_t>(i) * cols;
        ocelo::keepBestRow(numerators(buffer, i), scales, cols, absolute, static_cast<int16_t>(k), best_score + start,
                           best_number + start);
    };
    auto newBuffer = [&] { return ocelo::StoreMat(spectrum->rows, spectrum->cols, CV_32FC1); };

    // One template: its scores are formed with each band's scales as they
    // come, as zkNCC does, with no image-sized array of scales.
    if (templates.planes() == 1) {
        ocelo::StoreMat buffer = newBuffer();
        transformPlane(0, buffer.get());
        // Every pixel improves on -infinito unless its score is not a number:
        // the scores go straight into the outputs, with no best to read.
        const float none = static_cast<float>(-infinito);
        if (!ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* scales) {
                const size_t start = static_cast<size_t>(i) * cols;
                float* score = best.data() + start;
                int16_t* number = best_template.data() + start;
                ocelo::scoreRow(numerators(buffer.get(), i), scales, cols, score);
                for (int j = 0; j < cols; ++j) {
                    const float value = absolute ? std::fabs(score[j]) : score[j];
                    const bool scored = !std::isnan(value);
                    score[j] = scored ? value : none;
                    number[j] = scored ? int16_t{0} : number[j];
                }
            }))
            erro("Erro inesperado 1", "");
        return;
    }

    // Every plane is scored against the same window scales.
    ocelo::StoreArray<double> scales(static_cast<size_t>(rows) * cols);
    if (!ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* row) {
            std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
        })) {
        erro("Erro inesperado 1", "");
        return;
    }
    const int band = ocelo::scoreBandRows(0);
    ocelo::keepBestOverPlanes(
        templates.planes(), rows, cols, static_cast<size_t>(spectrum->rows) * spectrum->step, newBuffer,
        [&](int k, ocelo::StoreMat& buffer, float* best_score, int16_t* best_number) {
            transformPlane(k, buffer.get());
            // The rows of one plane are independent: with one worker they
            // go to the pool in bands.
            ocelo::parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& bands) {
                for (int i = bands.start * band; i < std::min(rows, bands.end * band); ++i)
                    keepBest(buffer.get(), i, scales.data() + static_cast<size_t>(i) * cols, k, best_score,
                             best_number);
            });
        },
        best.data(), best_template.data());
}
