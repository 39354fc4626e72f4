// Normalised cross-correlation of a stack of templates, keeping the best
// score and its template's number at every pixel. The image's spectrum is
// computed once for the whole stack, which is scored in one of three
// orders, all giving the same values to the bit: one template straight
// into the outputs, planes shared out among workers (against window
// scales computed once), or plane after plane with the whole pool for each.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bridge/block_store.h"
#include "bridge/image_headers.h"
#include "bridge/store_mat.h"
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

namespace {

using Scales = ocelo::StoreArray<double>;

// The numerators of one plane at a time against the image's spectrum, in a
// transform buffer of the spectrum's size.
class PlaneNumerators {
public:
    PlaneNumerators(const I3DGRY& templates, const CvMat* spectrum, int rows, bool mask)
        : templates_(templates),
          spectrum_(spectrum),
          rows_(rows),
          window_x_(templates.cols() / 2),
          window_y_(templates.rows() / 2),
          mask_(mask) {}

    ocelo::StoreMat newBuffer() const {
        return ocelo::StoreMat(spectrum_->rows, spectrum_->cols, CV_32FC1);
    }
    size_t bufferBytes() const { return static_cast<size_t>(spectrum_->rows) * spectrum_->step; }

    // Leaves plane k's numerators in `buffer`.
    void transform(int k, CvMat* buffer) const {
        IMGFLT weights = ocelo::templateWeights(~templates_(k), mask_);
        const CvMat weight_matrix = ocelo::headerOf(weights);
        ocelo::correlateTransform(&weight_matrix, spectrum_, buffer, window_y_, window_y_ + rows_);
    }

    // Row i of the numerators that transform left in `buffer`.
    const float* row(const CvMat* buffer, int i) const {
        return reinterpret_cast<const float*>(ocelo::matRow(buffer, i + window_y_)) + window_x_;
    }

private:
    const I3DGRY& templates_;
    const CvMat* spectrum_;
    const int rows_, window_x_, window_y_;
    const bool mask_;
};

// Keeps plane k's scores in rows first ... end - 1 of the best scores and
// numbers where they are strictly greater.
void keepBestRows(const PlaneNumerators& planes, const CvMat* buffer, int k, const double* scales, int cols,
                  bool absolute, int first, int end, float* best, int16_t* number) {
    for (int i = first; i < end; ++i) {
        const size_t start = static_cast<size_t>(i) * cols;
        ocelo::keepBestRow(planes.row(buffer, i), scales + start, cols, absolute, static_cast<int16_t>(k),
                           best + start, number + start);
    }
}

// Row i of the first plane scored, written straight into the outputs: every
// pixel improves on -infinito unless its score is not a number, so there is
// no best to read.
void writeFirstPlaneRow(const PlaneNumerators& planes, const CvMat* buffer, int i, const double* scales, int cols,
                        bool absolute, float* best, int16_t* number) {
    const size_t start = static_cast<size_t>(i) * cols;
    float* score = best + start;
    int16_t* plane = number + start;
    ocelo::scoreRow(planes.row(buffer, i), scales, cols, score);
    const float none = static_cast<float>(-infinito);
    for (int j = 0; j < cols; ++j) {
        const float value = absolute ? std::fabs(score[j]) : score[j];
        const bool scored = !std::isnan(value);
        score[j] = scored ? value : none;
        plane[j] = scored ? int16_t{0} : plane[j];
    }
}

// One template: its scores are formed with each band's scales as they come,
// as zkNCC does, with no image-sized array of scales. False after a
// negative spread.
bool scoreOneTemplate(const IMGGRY& image, const PlaneNumerators& planes, int template_rows, int template_cols,
                      bool absolute, IMGFLT& best, IMGSHT& best_template) {
    ocelo::StoreMat buffer = planes.newBuffer();
    planes.transform(0, buffer.get());
    return ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* scales) {
        writeFirstPlaneRow(planes, buffer.get(), i, scales, image.cols(), absolute, best.data(),
                           best_template.data());
    });
}

// The window scales of every pixel, for a stack shared out among workers,
// whose planes are all scored against them. False after a negative spread.
bool imageWindowScales(const IMGGRY& image, int template_rows, int template_cols, Scales& scales) {
    const int cols = image.cols();
    scales = Scales(static_cast<size_t>(image.rows()) * cols);
    return ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* row) {
        std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
    });
}

// At least as many planes as threads: each worker scores its run of planes
// on its own thread, transforms and rows alike.
void scoreSharedOut(int workers, int plane_count, const PlaneNumerators& planes, const double* scales, int rows,
                    int cols, bool absolute, float* best, int16_t* number) {
    ocelo::keepBestSharedOut(
        workers, plane_count, rows, cols, [&] { return planes.newBuffer(); },
        [&](int k, ocelo::StoreMat& buffer, float* best_score, int16_t* best_number) {
            planes.transform(k, buffer.get());
            keepBestRows(planes, buffer.get(), k, scales, cols, absolute, 0, rows, best_score, best_number);
        },
        best, number);
}

// Fewer planes than threads: plane after plane, each plane's transforms and
// bands of rows over the whole pool, the best kept in the outputs. Each
// plane's rows are scored with their band's scales as they come, as zkNCC
// does: building them again costs less than writing and reading back an
// image-sized array of them. False after a negative spread.
bool scorePlaneByPlane(const IMGGRY& image, int plane_count, const PlaneNumerators& planes, int template_rows,
                       int template_cols, bool absolute, float* best, int16_t* number) {
    const int cols = image.cols();
    ocelo::StoreMat buffer = planes.newBuffer();
    planes.transform(0, buffer.get());
    if (!ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* row) {
            writeFirstPlaneRow(planes, buffer.get(), i, row, cols, absolute, best, number);
        }))
        return false;
    for (int k = 1; k < plane_count; ++k) {
        planes.transform(k, buffer.get());
        if (!ocelo::scoreRowsInBands(image, template_rows, template_cols, [&](int i, const double* row) {
                const size_t start = static_cast<size_t>(i) * cols;
                ocelo::keepBestRow(planes.row(buffer.get(), i), row, cols, absolute, static_cast<int16_t>(k),
                                   best + start, number + start);
            }))
            return false;
    }
    return true;
}

}  // namespace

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
    const PlaneNumerators planes(templates, image_spectrum.get(), rows, mask);

    const int workers = ocelo::bestWorkers(templates.planes(), rows, cols, planes.bufferBytes());
    bool sound;
    if (templates.planes() == 1) {
        sound = scoreOneTemplate(image, planes, template_rows, template_cols, absolute, best, best_template);
    } else if (workers > 1) {
        Scales scales;
        sound = imageWindowScales(image, template_rows, template_cols, scales);
        if (sound)
            scoreSharedOut(workers, templates.planes(), planes, scales.data(), rows, cols, absolute, best.data(),
                           best_template.data());
    } else {
        sound = scorePlaneByPlane(image, templates.planes(), planes, template_rows, template_cols, absolute,
                                  best.data(), best_template.data());
    }
    if (!sound) erro("Erro inesperado 1", "");
}
