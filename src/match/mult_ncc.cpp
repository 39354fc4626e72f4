// Normalised cross-correlation of a stack of templates, keeping the best
// score and its template's number at every pixel. The image's spectrum and
// the window denominators are computed once for the whole stack.
#include <algorithm>

#include "bridge/cv_owned.h"
#include "bridge/mat_rows.h"
#include "freq/spectrum.h"
#include "freq/transform.h"
#include "ncc_parts.h"
#include "ocelo/match.h"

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
    // Every plane is scored against the same window scales.
    std::vector<double, vimbra::DefaultInitAllocator<double>> scales(static_cast<size_t>(rows) * cols);
    ocelo::WindowScales windows(image, template_rows, template_cols);
    for (int i = 0; i < rows; ++i) {
        const double* row = windows.row(i);
        if (!row) return;
        std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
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

    for (int k = 0; k < templates.planes(); ++k) {
        IMGFLT weights = ocelo::templateWeights(~templates(k), mask);
        const CvMat weight_matrix = ocelo::headerOf(weights);
        ocelo::forwardTransform(&weight_matrix, template_spectrum.get());
        cvMulSpectrums(image_spectrum.get(), template_spectrum.get(), template_spectrum.get(), 0);
        ocelo::inverseDft(template_spectrum.get(), window_y + rows);

        // The numerators are read where the inverse left them, row by row.
        for (int i = 0; i < rows; ++i) {
            const float* numerator =
                reinterpret_cast<const float*>(ocelo::matRow(template_spectrum.get(), i + window_y)) + window_x;
            const size_t start = static_cast<size_t>(i) * cols;
            ocelo::keepBestRow(numerator, scales.data() + start, cols, absolute, static_cast<int16_t>(k),
                               best_score + start, best_number + start);
        }
    }
}
