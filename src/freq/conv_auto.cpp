// The float convolution by direct sums or by transforms, whichever the
// cost model expects to be faster; the direct form on its own; and what
// each holds.
#include <utility>

#include "bridge/memory_budget.h"
#include "freq/conv_cost.h"
#include "freq/direct_conv.h"
#include "freq/freq_memory.h"
#include "freq/spectrum.h"
#include "ocelo/freq.h"
#include "ocelo/memory.h"

namespace {

// The checks of zkConv on images, in its order; sets the window of the
// mode ('v' needs A at least as large as B).
bool checkImages(IMGFLT& a, IMGFLT& b, char mode, ocelo::ConvWindow& window) {
    CvMat ma = ocelo::headerOf(a);
    CvMat mb = ocelo::headerOf(b);
    if (mode == 'f' || mode == 's') return ocelo::checkConvOperands(&ma, &mb, mode, window);
    if (mode == 'v') {
        if (!ocelo::checkValidOperands(&ma, &mb)) return false;
        window = {a.rows() - b.rows() + 1, a.cols() - b.cols() + 1, b.cols() - 1, b.rows() - 1};
        return true;
    }
    erro("Erro: zkConv modo invalido", "");
    return false;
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

}  // namespace

IMGFLT zkConvDireta(IMGFLT a, IMGFLT b, char mode) {
    ocelo::ConvWindow window;
    if (!checkImages(a, b, mode, window)) return IMGFLT();
    return convolveChecked(a, b, mode, window);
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
