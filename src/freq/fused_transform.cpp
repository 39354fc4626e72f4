#include "fused_transform.h"

#include <algorithm>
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
    passes::rowPass(buffer, 0, filled, 0, fill);
    passes::columnPass(buffer, filled, buffer->rows, 0);
}

void correlateFilled(CvMat* buffer, int rows, const std::function<void(int, int)>& fill, const CvMat* spectrum,
                     int first_row, int end_row) {
    if (passes::worthSplitting(buffer)) {
        correlateFilledInPasses(buffer, rows, fill, spectrum, first_row, end_row);
        return;
    }
    // One cvDFT call computes the rows above the first needed too.
    forwardDftOfFilled(buffer, rows, fill);
    multiplySpectra(buffer, spectrum, buffer);
    inverseDft(buffer, end_row);
}

// The inverse's rows above first_row are neither put back by the column
// pass nor transformed by the row pass.
void correlateFilledInPasses(CvMat* buffer, int rows, const std::function<void(int, int)>& fill,
                             const CvMat* spectrum, int first_row, int end_row) {
    const int filled = passes::rowsOrAll(rows, buffer->rows);
    const int end = passes::rowsOrAll(end_row, buffer->rows);
    const int first = std::max(0, std::min(first_row, end));
    clearBelowInOneColumn(buffer, filled);
    passes::rowPass(buffer, 0, filled, 0, fill);
    passes::columnPassThroughProduct(buffer, filled, first, end, spectrum);
    passes::rowPass(buffer, first, end, cv::DFT_INVERSE | cv::DFT_SCALE);
}

}  // namespace ocelo
