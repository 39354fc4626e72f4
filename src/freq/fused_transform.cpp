#include "fused_transform.h"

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

}  // namespace ocelo
