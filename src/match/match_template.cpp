// OpenCV's own template matching on float and grey images.
#include "bridge/cv_owned.h"
#include "bridge/memory_budget.h"
#include "ocelo/image_conversions.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "ocelo/matrix_conversions.h"

#include <opencv2/imgproc/imgproc_c.h>

namespace {

// Shared by both overloads: Owned need only offer a get() that cvMatchTemplate accepts. The caller
// works out rows and cols, because OpenCV demands a single-channel float result of exactly image
// less template plus one.
template <class Owned>
IMGFLT matchWith(const Owned& image, const Owned& templ, int rows, int cols, int method) {
    ocelo::OwnedMat result(cvCreateMat(rows, cols, CV_32FC1));
    cvMatchTemplate(image.get(), templ.get(), result.get(), method);
    IMGFLT scores(0, 0);
    zk2IMGFLT(result.get(), scores);
    return scores;
}

}  // namespace

// method goes to OpenCV unchanged, so its meaning holds here: under the squared-difference methods
// the best match is the lowest score, not the highest.
IMGFLT zkMatchTemplate(IMGFLT image, IMGFLT templ, int method) {
    // Checked before the conversions and the result matrix, so a refused call makes none of them.
    if (!ocelo::withinBudget("zkMatchTemplate",
                             zkMemoriaMatchTemplate(image.rows(), image.cols(), templ.rows(), templ.cols(), true)))
        return IMGFLT();
    ocelo::OwnedMat image_matrix(IMGFLT2zk(image));
    ocelo::OwnedMat template_matrix(IMGFLT2zk(templ));
    // One score for each placement wholly inside the image: 100 rows under an 11-row template give
    // 90.
    return matchWith(image_matrix, template_matrix, image.rows() - templ.rows() + 1, image.cols() - templ.cols() + 1,
                     method);
}

IMGFLT zkMatchTemplate(IMGGRY image, IMGGRY templ, int method) {
    if (!ocelo::withinBudget("zkMatchTemplate",
                             zkMemoriaMatchTemplate(image.rows(), image.cols(), templ.rows(), templ.cols(), false)))
        return IMGFLT();
    ocelo::OwnedImage image_ipl(IMGGRY2zk(image));
    ocelo::OwnedImage template_ipl(IMGGRY2zk(templ));
    return matchWith(image_ipl, template_ipl, image.rows() - templ.rows() + 1, image.cols() - templ.cols() + 1,
                     method);
}
