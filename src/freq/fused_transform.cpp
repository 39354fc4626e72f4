#include "fused_transform.h"

#include <opencv2/core.hpp>

#include "transform.h"
#include "transform_passes.h"

namespace ocelo {

namespace {

// OpenCV takes no rows hint for one column: it needs the zeros there.
void clearBelowInOneColumn(CvMat* buffer, int filled) {
    if (buffer->cols != 1 || buffer->rows <= filled) return;
    CvMat below;
    cvGetSubRect(buffer, &below, cvRect(0, filled, 1, buffer->rows - filled));
    cvSetZero(&below);
}

}  // namespace

void forwardDftOfFilled(CvMat* buffer, int rows, const std::function<void(int, int)>& fill) {
    if (passes::worthSplitting(buffer)) {
        forwardDftOfFilledInPasses(buffer, rows, fill);
        return;
    }
    const int filled = passes::rowsOrAll(rows, buffer->rows);
    forRowBands(filled, static_cast<int64_t>(filled) * buffer->cols, fill);
    clearBelowInOneColumn(buffer, filled);
    forwardDft(buffer, filled);
}

void forwardDftOfFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill) {
    const int filled = passes::rowsOrAll(rows, buffer->rows);
    clearBelowInOneColumn(buffer, filled);
    passes::rowPass(buffer, filled, 0, fill);
    passes::columnPass(buffer, filled, buffer->rows, 0);
}

void correlateFilled(CvMat* buffer, int rows, const std::function<void(int, int)>& fill, const CvMat* spectrum,
                     int needed_rows) {
    if (passes::worthSplitting(buffer)) {
        correlateFilledInPasses(buffer, rows, fill, spectrum, needed_rows);
        return;
    }
    forwardDftOfFilled(buffer, rows, fill);
    multiplySpectra(buffer, spectrum, buffer);
    inverseDft(buffer, needed_rows);
}

void correlateFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill,
                             const CvMat* spectrum, int needed_rows) {
    const int filled = passes::rowsOrAll(rows, buffer->rows);
    const int needed = passes::rowsOrAll(needed_rows, buffer->rows);
    clearBelowInOneColumn(buffer, filled);
    passes::rowPass(buffer, filled, 0, fill);
    passes::columnPassThroughProduct(buffer, filled, needed, spectrum);
    passes::rowPass(buffer, needed, cv::DFT_INVERSE | cv::DFT_SCALE);
}

}  // namespace ocelo
