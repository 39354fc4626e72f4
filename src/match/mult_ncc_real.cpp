// Normalised cross-correlation of a stack of float templates over a float
// image, keeping the best score and its template's number at every pixel:
// the image's spectrum and the window scales computed once for the stack,
// which is scored in the same three orders as the grey form's (one
// template, planes shared out among workers, plane after plane), all
// giving the same values to the bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bridge/block_store.h"
#include "bridge/memory_budget.h"
#include "bridge/pool.h"
#include "freq/transform.h"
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

using Scales = ocelo::StoreArray<double>;

bool finitePlanes(const I3DFLT& templates) {
    float lo, hi;
    for (int k = 0; k < templates.planes(); ++k)
        if (!ocelo::finiteRange(templates(k), lo, hi)) return false;
    return true;
}

// The numerators of one plane at a time against the image's spectrum, in a
// double-precision buffer of the spectrum's size, and what corrects them at
// the edges.
class PlaneNumerators {
public:
    PlaneNumerators(const IMGFLT& image, const I3DFLT& templates, const CvMat* spectrum, double reference,
                    bool mask)
        : templates_(templates),
          spectrum_(spectrum),
          placement_(image.rows(), image.cols(), templates.rows(), templates.cols()),
          rows_(image.rows()),
          cols_(image.cols()),
          window_x_(templates.cols() / 2),
          window_y_(templates.rows() / 2),
          reference_(reference),
          mask_(mask) {}

    ocelo::RealBuffer newBuffer() const {
        return ocelo::RealBuffer(rows_, cols_, templates_.rows(), templates_.cols());
    }
    size_t bufferBytes() const { return ocelo::RealBuffer::bytes(rows_, cols_, templates_.rows(), templates_.cols()); }

    // Leaves plane k's numerators in `buffer`, and returns what corrects
    // them at the edges.
    ocelo::OutsideCorrection transform(int k, ocelo::RealBuffer& buffer) const {
        const std::vector<double> weights = ocelo::unitWeights(templates_(k), mask_);
        ocelo::forwardTransformWeights(ocelo::turned(weights), templates_.rows(), templates_.cols(), buffer.get());
        ocelo::correlateInPlace(spectrum_, buffer.get(), window_y_, rows_);
        return ocelo::OutsideCorrection(weights, placement_, templates_.rows(), templates_.cols(), cols_,
                                        reference_);
    }

    // Row i of the numerators that transform left in `buffer`.
    double* row(ocelo::RealBuffer& buffer, int i) const {
        return ocelo::windowRow(buffer.get(), window_x_, window_y_, i);
    }

private:
    const I3DFLT& templates_;
    const CvMat* spectrum_;
    const ocelo::TemplatePlacement placement_;
    const int rows_, cols_, window_x_, window_y_;
    const double reference_;
    const bool mask_;
};

// Keeps plane k's scores in rows first ... end - 1 of the best scores and
// numbers where they are strictly greater.
void keepBestRows(const PlaneNumerators& planes, ocelo::RealBuffer& buffer, const ocelo::OutsideCorrection& outside,
                  int k, const double* scales, int cols, bool absolute, int first, int end, float* best,
                  int16_t* number) {
    for (int i = first; i < end; ++i) {
        const size_t start = static_cast<size_t>(i) * cols;
        double* numerator = planes.row(buffer, i);
        outside.apply(i, numerator);
        ocelo::keepBestRealRow(numerator, scales + start, cols, absolute, static_cast<int16_t>(k), best + start,
                               number + start);
    }
}

// Row i of the first plane scored, written straight into the outputs: every
// pixel improves on -infinito unless its score is not a number, so there is
// no best to read.
void writeFirstPlaneRow(const PlaneNumerators& planes, ocelo::RealBuffer& buffer,
                        const ocelo::OutsideCorrection& outside, int i, const double* scales, int cols,
                        bool absolute, float* best, int16_t* number) {
    const size_t start = static_cast<size_t>(i) * cols;
    float* score = best + start;
    int16_t* plane = number + start;
    double* numerator = planes.row(buffer, i);
    outside.apply(i, numerator);
    ocelo::scoreRealRow(numerator, scales, cols, score);
    const float none = static_cast<float>(-infinito);
    for (int j = 0; j < cols; ++j) {
        const float value = absolute ? std::fabs(score[j]) : score[j];
        const bool scored = !std::isnan(value);
        score[j] = scored ? value : none;
        plane[j] = scored ? int16_t{0} : plane[j];
    }
}

// One template: its scores are formed with each band's scales as they come,
// as zkNCC does, with no image-sized array of scales.
template <class LevelScales>
void scoreOneTemplate(const PlaneNumerators& planes, LevelScales&& level_scales, int rows, int cols,
                      int template_rows, bool absolute, float* best, int16_t* number) {
    ocelo::RealBuffer buffer = planes.newBuffer();
    const ocelo::OutsideCorrection outside = planes.transform(0, buffer);
    ocelo::scoreBandsWith(rows, template_rows, level_scales, [&](int i, const double* scales) {
        writeFirstPlaneRow(planes, buffer, outside, i, scales, cols, absolute, best, number);
    });
}

// At least as many planes as threads: each worker scores its run of planes
// on its own thread, transforms and rows alike.
void scoreSharedOut(int workers, int plane_count, const PlaneNumerators& planes, const double* scales, int rows,
                    int cols, bool absolute, float* best, int16_t* number) {
    ocelo::keepBestSharedOut(
        workers, plane_count, rows, cols, [&] { return planes.newBuffer(); },
        [&](int k, ocelo::RealBuffer& buffer, float* best_score, int16_t* best_number) {
            const ocelo::OutsideCorrection outside = planes.transform(k, buffer);
            keepBestRows(planes, buffer, outside, k, scales, cols, absolute, 0, rows, best_score, best_number);
        },
        best, number);
}

// Fewer planes than threads: plane after plane, each plane's transforms and
// bands of rows over the whole pool, the best kept in the outputs. The
// first plane is scored as the window scales are made, straight into the
// outputs; the later ones read the scales back (the float form's exact
// level sums cost more to build again than the grey form's tables).
template <class LevelScales>
void scorePlaneByPlane(int plane_count, const PlaneNumerators& planes, LevelScales&& level_scales, int rows,
                       int cols, int template_rows, bool absolute, float* best, int16_t* number) {
    ocelo::RealBuffer buffer = planes.newBuffer();
    const ocelo::OutsideCorrection first = planes.transform(0, buffer);
    Scales scales(static_cast<size_t>(rows) * cols);
    ocelo::scoreBandsWith(rows, template_rows, level_scales, [&](int i, const double* row) {
        std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
        writeFirstPlaneRow(planes, buffer, first, i, row, cols, absolute, best, number);
    });
    const int band = ocelo::scoreBandRows(rows, 0);
    for (int k = 1; k < plane_count; ++k) {
        const ocelo::OutsideCorrection outside = planes.transform(k, buffer);
        ocelo::parallelFor(cv::Range(0, (rows + band - 1) / band), [&](const cv::Range& bands) {
            keepBestRows(planes, buffer, outside, k, scales.data(), cols, absolute, bands.start * band,
                         std::min(rows, bands.end * band), best, number);
        });
    }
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
    const PlaneNumerators planes(image, templates, image_spectrum.get(), grid.reference, mask);
    auto levelScales = [&](int first, int end) {
        return ocelo::LevelWindowScales(image, grid, template_rows, template_cols, first, end);
    };

    const int workers = ocelo::bestWorkers(templates.planes(), rows, cols, planes.bufferBytes());
    if (templates.planes() == 1) {
        scoreOneTemplate(planes, levelScales, rows, cols, template_rows, absolute, best.data(),
                         best_template.data());
    } else if (workers > 1) {
        // Every plane is scored against the same window scales.
        Scales scales(static_cast<size_t>(rows) * cols);
        ocelo::scoreBandsWith(rows, template_rows, levelScales, [&](int i, const double* row) {
            std::copy(row, row + cols, scales.begin() + static_cast<std::ptrdiff_t>(i) * cols);
        });
        scoreSharedOut(workers, templates.planes(), planes, scales.data(), rows, cols, absolute, best.data(),
                       best_template.data());
    } else {
        scorePlaneByPlane(templates.planes(), planes, levelScales, rows, cols, template_rows, absolute,
                          best.data(), best_template.data());
    }
}
