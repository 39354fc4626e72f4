// The valid part of a convolution, with transforms sized by the first
// operand alone: the circular convolution of period M >= A.rows, N >= A.cols
// wraps no term into the window where B lies wholly inside A.
#include "bridge/cv_owned.h"
#include "bridge/memory_budget.h"
#include "freq_memory.h"
#include "ocelo/freq.h"
#include "spectrum.h"

CvMat* zkConvV(const CvMat* a, const CvMat* b) {
    if (!ocelo::checkValidOperands(a, b)) return nullptr;
    const bool complex = CV_MAT_TYPE(a->type) == CV_32FC2;
    if (!ocelo::withinBudget("zkConvV", ocelo::convValidBytes(a->rows, a->cols, b->rows, b->cols, complex)))
        return nullptr;
    ocelo::OwnedMat result(cvCreateMat(a->rows - b->rows + 1, a->cols - b->cols + 1, CV_MAT_TYPE(a->type)));
    ocelo::convolveValid(a, b, result.get());
    return result.release();
}
