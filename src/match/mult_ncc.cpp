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

void zkMultNCC(IMGGRY image, I3DGRY templates, IMGFLT& best, IMGSHT& best_template, bool absolute, bool mask) {
    const int rows = image.rows();
    const int cols = image.cols();
    const int template_rows = templates.rows();
    const int template_cols = templates.cols();
    // Before the outputs are touched: a refused stack leaves them as they were.
    if (!ocelo::withinBudget("zkMultNCC",
                             zkMemoriaMultNCC(rows, cols, templates.planes(), template_rows, template_cols)))
        return;

    // The outputs are filled by bands over the pool; the numbers keep their
    // values at the same size and are zeros after a change of size, as
    // resize leaves them. A single sound template writes every best score
    // itself, so its fill is left out.
    const bool one_sound_plane = templates.planes() == 1 && templates.planesHaveStackSize() && template_rows > 0 &&
                                 template_cols > 0 && rows > 0 && cols > 0;
    best.resizeUninitialised(rows, cols);
    const bool same_size = best_template.rows() == rows && best_template.cols() == cols;
    best_template.resizeUninitialised(rows, cols);
    ocelo::forRowBands(best.rows(), static_cast<int64_t>(best.total()), [&](int first, int end) {
        const size_t begin = static_cast<size_t>(first) * best.cols();
        const size_t stop = static_cast<size_t>(end) * best.cols();
        if (!one_sound_plane) std::fill(best.data() + begin, best.data() + stop, static_cast<float>(-infinito));
        if (!same_size) std::fill(best_template.data() + begin, best_template.data() + stop, int16_t{0});
    });
    // Reading plane 0 reports a stack without planes.
    templates(0);
    if (templates.planes() == 0) return;
    // Plane numbers are stored in 16 bits, which number 32,768 planes (0 ... 32767).
    const bool numbered = templates.planes() <= std::numeric_limits<int16_t>::max() + 1;
    if (!numbered || !templates.planesHaveStackSize() || template_rows == 0 || template_cols == 0) {
        erro("Erro zkMultNCC: pilha de modelos invalida", "");
        return;
    }
    if (rows == 0 || cols == 0) {
        erro("Erro zkMultNCC: imagem vazia", "");
        return;
    }

    const int transform_rows = rows + template_rows - 1;
    const int transform_cols = cols + template_cols - 1;
    ocelo::OwnedMat image_spectrum(ocelo::createTransformBuffer(transform_rows, transform_cols, CV_32FC1));
    ocelo::forwardTransform(image, image_spectrum.get());
    const CvMat* spectrum = image_spectrum.get();

    const int window_x = template_cols / 2;
    const int window_y = template_rows / 2;
    const size_t pixels = static_cast<size_t>(rows) * cols;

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
    auto newBuffer = [&] { return ocelo::OwnedMat(cvCreateMat(spectrum->rows, spectrum->cols, CV_32FC1)); };

    // One template: its scores are formed with each band's scales as they
    // come, as zkNCC does, with no image-sized array of scales.
    if (templates.planes() == 1) {
        ocelo::OwnedMat buffer = newBuffer();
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
    std::vector<double, vimbra::DefaultInitAllocator<double>> scales(static_cast<size_t>(rows) * cols);
    if (!ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* row) {
            std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
        })) {
        erro("Erro inesperado 1", "");
        return;
    }
    // Worker w takes the run of planes [K w / W, K (w + 1) / W) in order,
    // with its own buffer and its own best scores and numbers (worker 0
    // writes the outputs themselves); each keeps the lowest plane among equal
    // scores, and merging the workers in order with the same strict rule
    // keeps the lowest plane of the whole stack, as one pass in order does.
    const int planes = templates.planes();
    const size_t buffer_bytes = static_cast<size_t>(spectrum->rows) * spectrum->step;
    const int workers = ocelo::stackWorkers(planes, buffer_bytes + pixels * (sizeof(float) + sizeof(int16_t)));
    std::vector<std::vector<float>> worker_best(workers - 1);
    std::vector<std::vector<int16_t>> worker_number(workers - 1);
    const int band = ocelo::scoreBandRows(0);
    ocelo::parallelFor(
        cv::Range(0, workers),
        [&](const cv::Range& range) {
            for (int w = range.start; w < range.end; ++w) {
                float* best_score = best.data();
                int16_t* best_number = best_template.data();
                if (w > 0) {
                    worker_best[w - 1].assign(pixels, static_cast<float>(-infinito));
                    worker_number[w - 1].resize(pixels);
                    best_score = worker_best[w - 1].data();
                    best_number = worker_number[w - 1].data();
                }
                ocelo::OwnedMat buffer = newBuffer();
                const int end = static_cast<int>(static_cast<int64_t>(planes) * (w + 1) / workers);
                for (int k = static_cast<int>(static_cast<int64_t>(planes) * w / workers); k < end; ++k) {
                    transformPlane(k, buffer.get());
                    // The rows of one plane are independent: with one worker
                    // they go to the pool in bands.
                    ocelo::parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& bands) {
                        for (int i = bands.start * band; i < std::min(rows, bands.end * band); ++i)
                            keepBest(buffer.get(), i, scales.data() + static_cast<size_t>(i) * cols, k, best_score,
                                     best_number);
                    });
                }
            }
        },
        workers);
    for (int w = 1; w < workers; ++w) {
        const float* score = worker_best[w - 1].data();
        const int16_t* number = worker_number[w - 1].data();
        ocelo::forRowBands(rows, static_cast<int64_t>(pixels), [&](int first, int end) {
            float* best_score = best.data();
            int16_t* best_number = best_template.data();
            for (size_t p = static_cast<size_t>(first) * cols; p < static_cast<size_t>(end) * cols; ++p) {
                const bool better = score[p] > best_score[p];
                best_score[p] = better ? score[p] : best_score[p];
                best_number[p] = better ? number[p] : best_number[p];
            }
        });
    }
}
