// The float convolution by direct sums or by transforms, whichever the
// cost model expects to be faster; the direct form on its own; and what
// each holds.
#include <utility>

#include <opencv2/core/core_c.h>

#include "bridge/image_headers.h"
#include "bridge/memory_budget.h"
#include "freq/conv_cost.h"
#include "freq/direct_conv.h"
#include "freq/freq_memory.h"
#include "freq/spectrum.h"
#include "ocelo/freq.h"
#include "ocelo/memory.h"

namespace {

// The checks of zkConv on float operands, in its order; sets the window of
// the mode ('v' needs A at least as large as B).
bool checkOperands(const CvMat* a, const CvMat* b, char mode, ocelo::ConvWindow& window) {
    if (mode == 'f' || mode == 's') return ocelo::checkConvOperands(a, b, mode, window);
    if (mode == 'v') {
        if (!ocelo::checkValidOperands(a, b)) return false;
        window = {a->rows - b->rows + 1, a->cols - b->cols + 1, b->cols - 1, b->rows - 1};
        return true;
    }
    erro("Erro: zkConv modo invalido", "");
    return false;
}

bool checkImages(IMGFLT& a, IMGFLT& b, char mode, ocelo::ConvWindow& window) {
    CvMat ma = ocelo::headerOf(a);
    CvMat mb = ocelo::headerOf(b);
    return checkOperands(&ma, &mb, mode, window);
}

cv::Mat matOf(IMGFLT& image) { return cv::Mat(image.rows(), image.cols(), CV_32FC1, image.data()); }

// The direct sums once the operands have passed the checks.
IMGFLT convolveChecked(IMGFLT& a, IMGFLT& b, char mode, const ocelo::ConvWindow& window) {
    if (!ocelo::withinBudget("zkConv", zkMemoriaConvDireta(a.rows(), a.cols(), b.rows(), b.cols(), mode)))
        return IMGFLT();
    IMGFLT out(window.rows, window.cols);
    cv::Mat result = matOf(out);
    ocelo::convolveDirect(matOf(a), matOf(b), mode, result);
    return out;
}

bool isFloatPlane(const CvMat* m) { return m && CV_MAT_TYPE(m->type) == CV_32FC1; }

// The bytes from a matrix's first element to just past its last.
std::pair<const uchar*, const uchar*> span(const CvMat* m) {
    const uchar* first = m->data.ptr;
    if (!first || m->rows <= 0 || m->cols <= 0) return {first, first};
    return {first, first + static_cast<size_t>(m->rows - 1) * m->step + static_cast<size_t>(m->cols) * sizeof(float)};
}

bool overlaps(const CvMat* x, const CvMat* y) {
    const auto [x_first, x_end] = span(x);
    const auto [y_first, y_end] = span(y);
    return x_first < y_end && y_first < x_end;
}

}  // namespace

IMGFLT zkConvDireta(IMGFLT a, IMGFLT b, char mode) {
    ocelo::ConvWindow window;
    if (!checkImages(a, b, mode, window)) return IMGFLT();
    return convolveChecked(a, b, mode, window);
}

bool zkConvDireta(const CvMat* a, const CvMat* b, char mode, CvMat* result) {
    if (!isFloatPlane(a) || !isFloatPlane(b)) {
        erro("Erro zkConv: tipo de matriz invalido", "");
        return false;
    }
    ocelo::ConvWindow window;
    if (!checkOperands(a, b, mode, window)) return false;
    if (!isFloatPlane(result) || !result->data.ptr || result->rows != window.rows || result->cols != window.cols) {
        erro("Erro zkConvDireta: resultado de tamanho ou tipo invalido", "");
        return false;
    }
    // The bands write rows of the result while others still read the
    // operands' rows: a result over an operand would read its own sums.
    if (overlaps(result, a) || overlaps(result, b)) {
        erro("Erro zkConvDireta: resultado sobre um operando", "");
        return false;
    }
    // The result is the caller's: only the sums' own scratch counts here.
    if (!ocelo::withinBudget("zkConv", ocelo::directScratchBytes(a->rows, a->cols, b->rows, b->cols, mode)))
        return false;
    cv::Mat out = cv::cvarrToMat(result);
    ocelo::convolveDirect(cv::cvarrToMat(a), cv::cvarrToMat(b), mode, out);
    return true;
}

IMGFLT zkConvAuto(IMGFLT a, IMGFLT b, char mode) {
    ocelo::ConvWindow window;
    if (!checkImages(a, b, mode, window)) return IMGFLT();
    if (ocelo::prefersDirect(a.rows(), a.cols(), b.rows(), b.cols(), mode)) return convolveChecked(a, b, mode, window);
    return zkConv(std::move(a), std::move(b), mode);
}

IMGCPX zkConvAuto(IMGCPX a, IMGCPX b, char mode) { return zkConv(std::move(a), std::move(b), mode); }

bool zkConvAutoDireta(int ar, int ac, int br, int bc, char mode) {
    ocelo::ConvWindow window;
    if (ar <= 0 || ac <= 0 || br <= 0 || bc <= 0 || !ocelo::modeWindow(mode, ar, ac, br, bc, window)) return false;
    if (mode == 'v' && (ar < br || ac < bc)) return false;
    return ocelo::prefersDirect(ar, ac, br, bc, mode);
}

uint64_t zkMemoriaConvDireta(int ar, int ac, int br, int bc, char mode) {
    const uint64_t scratch = ocelo::directScratchBytes(ar, ac, br, bc, mode);
    if (scratch == 0) return 0;
    ocelo::ConvWindow window;
    if (mode == 'v') {
        window.rows = ar - br + 1;
        window.cols = ac - bc + 1;
    } else {
        ocelo::modeWindow(mode, ar, ac, br, bc, window);
    }
    return ocelo::plus(scratch, ocelo::times({ocelo::side(window.rows), ocelo::side(window.cols), 4}));
}

uint64_t zkMemoriaConvAuto(int ar, int ac, int br, int bc, char mode, bool complex) {
    if (!complex && zkConvAutoDireta(ar, ac, br, bc, mode)) return zkMemoriaConvDireta(ar, ac, br, bc, mode);
    return zkMemoriaConv(ar, ac, br, bc, mode, complex);
}
