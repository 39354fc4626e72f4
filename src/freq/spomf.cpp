// Symmetric phase-only filtering: the product of the two spectra replaced,
// bin by bin, by the unit value that carries the sum of their phases.
#include <cmath>
#include <complex>

#include "bridge/cv_owned.h"
#include "bridge/memory_budget.h"
#include "freq_memory.h"
#include "bridge/mat_rows.h"
#include "ocelo/freq.h"
#include "ocelo/matrix_conversions.h"
#include "spectrum.h"
#include "transform.h"

namespace {

bool bothComplex(const CvMat* a, const CvMat* b) {
    return a && b && CV_MAT_TYPE(a->type) == CV_32FC2 && CV_MAT_TYPE(b->type) == CV_32FC2;
}

// PA(i, j) <- (cos phi, sin phi), phi = arg PA(i, j) + arg PB(i, j). A zero
// bin has angle atan2(0, 0) = 0.
void addPhases(CvMat* pa, const CvMat* pb) {
    ocelo::forRowBands(pa->rows, static_cast<int64_t>(pa->rows) * pa->cols, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            float* a = reinterpret_cast<float*>(ocelo::matRow(pa, i));
            const float* b = reinterpret_cast<const float*>(ocelo::matRow(pb, i));
            for (int j = 0; j < pa->cols; ++j) {
                const double phase = std::atan2(static_cast<double>(a[2 * j + 1]), static_cast<double>(a[2 * j])) +
                                     std::atan2(static_cast<double>(b[2 * j + 1]), static_cast<double>(b[2 * j]));
                a[2 * j] = static_cast<float>(std::cos(phase));
                a[2 * j + 1] = static_cast<float>(std::sin(phase));
            }
        }
    });
}

// The matrix entry's checks, reported in their order.
bool checkSpomf(const CvMat* a, const CvMat* b, char mode, ocelo::ConvWindow& window) {
    if (!bothComplex(a, b)) {
        erro("Erro zkSpomf: tipo de matriz invalido", "");
        return false;
    }
    if (!ocelo::modeWindow(mode, a->rows, a->cols, b->rows, b->cols, window)) {
        erro("Erro: Modo invalido", "");
        return false;
    }
    if (ocelo::anyEmpty(a, b)) {
        erro("Erro zkSpomf: matriz vazia", "");
        return false;
    }
    return true;
}

// The filtered window of A and B, which have passed the checks: a new matrix.
CvMat* filterPhases(const CvMat* a, const CvMat* b, const ocelo::ConvWindow& window) {
    ocelo::OwnedMat result(cvCreateMat(window.rows, window.cols, CV_32FC2));
    const int full_rows = a->rows + b->rows - 1;
    const int full_cols = a->cols + b->cols - 1;
    ocelo::StoreMat pa = ocelo::createTransformBuffer(full_rows, full_cols, CV_32FC2);
    ocelo::StoreMat pb = ocelo::createTransformBuffer(full_rows, full_cols, CV_32FC2);
    ocelo::forwardTransform(a, pa.get());
    ocelo::forwardTransform(b, pb.get());
    addPhases(pa.get(), pb.get());
    ocelo::inverseDft(pa.get(), window.y + window.rows);
    ocelo::copyWindow(pa.get(), window.x, window.y, result.get());
    return result.release();
}

}  // namespace

CvMat* zkSpomf(const CvMat* a, const CvMat* b, char mode) {
    ocelo::ConvWindow window;
    if (!checkSpomf(a, b, mode, window)) return nullptr;
    if (!ocelo::withinBudget("zkSpomf", ocelo::spomfBytes(a->rows, a->cols, b->rows, b->cols, mode, false)))
        return nullptr;
    return filterPhases(a, b, window);
}

IMGCPX zkSpomf(IMGCPX a, IMGCPX b, char mode) {
    // Checked before the operands are copied into matrices; sizes and modes
    // that the checks below refuse hold nothing.
    if (!ocelo::withinBudget("zkSpomf", ocelo::spomfBytes(a.rows(), a.cols(), b.rows(), b.cols(), mode, true)))
        return IMGCPX();
    ocelo::OwnedMat ma(IMGCPX2zk(a));
    ocelo::OwnedMat mb(IMGCPX2zk(b));
    if (mode != 'f' && mode != 's' && mode != 'v') {
        erro("Erro: zkSpomf modo invalido", "");
        return IMGCPX();
    }
    ocelo::ConvWindow window;
    if (!checkSpomf(ma.get(), mb.get(), mode, window)) return IMGCPX();
    ocelo::OwnedMat result(filterPhases(ma.get(), mb.get(), window));
    IMGCPX out;
    if (result) zk2IMGCPX(result.get(), out);
    return out;
}
