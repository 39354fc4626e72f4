// Normalised cross-correlation of a stack of templates, keeping the best
// score and its template's number at every pixel. The image's spectrum and
// the window denominators are computed once for the whole stack.
#include <algorithm>
#include <opencv2/core/utility.hpp>

#include "bridge/cv_owned.h"
#include "bridge/mat_rows.h"
#include "freq/spectrum.h"
#include "freq/transform.h"
#include "ncc_parts.h"
#include "ocelo/match.h"
#include "score_bands.h"

void zkMultNCC(IMGGRY image, I3DGRY templates, IMGFLT& best, IMGSHT& best_template, bool absolute, bool mask) {
    const int rows = image.rows();
    const int cols = image.cols();
    const int template_rows = templates.rows();
    const int template_cols = templates.cols();

    best.resize(rows, cols);
    best.fill(static_cast<float>(-infinito));
    best_template.resize(rows, cols);
    // Reading plane 0 reports a stack without planes.
    templates(0);
    if (templates.planes() == 0) return;
    if (!templates.planesHaveStackSize() || template_rows == 0 || template_cols == 0) {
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
    ocelo::OwnedMat template_spectrum(ocelo::createTransformBuffer(transform_rows, transform_cols, CV_32FC1));
    ocelo::forwardTransform(image, image_spectrum.get());

    const int window_x = template_cols / 2;
    const int window_y = template_rows / 2;
    float* best_score = best.data();
    int16_t* best_number = best_template.data();

    // The numerators of plane k, left in the template's buffer: row i of
    // them starts at numerators(i).
    auto transformPlane = [&](int k) {
        IMGFLT weights = ocelo::templateWeights(~templates(k), mask);
        const CvMat weight_matrix = ocelo::headerOf(weights);
        ocelo::forwardTransform(&weight_matrix, template_spectrum.get());
        ocelo::multiplySpectra(image_spectrum.get(), template_spectrum.get(), template_spectrum.get());
        ocelo::inverseDft(template_spectrum.get(), window_y + rows);
    };
    auto numerators = [&](int i) {
        return reinterpret_cast<const float*>(ocelo::matRow(template_spectrum.get(), i + window_y)) + window_x;
    };
    auto keepBest = [&](int i, const double* scales, int k) {
        const size_t start = static_cast<size_t>(i) * cols;
        ocelo::keepBestRow(numerators(i), scales, cols, absolute, static_cast<int16_t>(k), best_score + start,
                           best_number + start);
    };

    // One template: its scores are formed with each band's scales as they
    // come, as zkNCC does, with no image-sized array of scales.
    if (templates.planes() == 1) {
        transformPlane(0);
        if (!ocelo::scoreRowsInBands(image, template_rows, template_cols,
                                     [&](int i, const double* scales) { keepBest(i, scales, 0); }))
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
    // The planes in order, each pixel's best kept by the strict rule; the rows
    // of one plane are independent, so they go to the pool in bands.
    const int band = ocelo::scoreBandRows(0);
    for (int k = 0; k < templates.planes(); ++k) {
        transformPlane(k);
        cv::parallel_for_(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& range) {
            for (int i = range.start * band; i < std::min(rows, range.end * band); ++i)
                keepBest(i, scales.data() + static_cast<size_t>(i) * cols, k);
        });
    }
}
