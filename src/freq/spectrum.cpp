#include "spectrum.h"

#include <algorithm>
#include <cstdlib>

namespace ocelo {

bool modeWindow(char mode, int ar, int ac, int br, int bc, ConvWindow& window) {
    switch (mode) {
        case 'f':
            window = {ar + br - 1, ac + bc - 1, 0, 0};
            return true;
        case 's':
            window = {ar, ac, bc / 2, br / 2};
            return true;
        case 'v':
            window = {std::abs(ar - br) + 1, std::abs(ac - bc) + 1, std::min(ac, bc) - 1, std::min(ar, br) - 1};
            return true;
        default:
            return false;
    }
}

bool sameFloatType(const CvMat* a, const CvMat* b) {
    if (!a || !b) return false;
    const int type = CV_MAT_TYPE(a->type);
    return (type == CV_32FC1 || type == CV_32FC2) && CV_MAT_TYPE(b->type) == type;
}

bool anyEmpty(const CvMat* a, const CvMat* b) {
    return a->rows <= 0 || a->cols <= 0 || b->rows <= 0 || b->cols <= 0 || !a->data.ptr || !b->data.ptr;
}

CvMat* createTransformBuffer(int rows, int cols, int type) {
    return cvCreateMat(cvGetOptimalDFTSize(rows), cvGetOptimalDFTSize(cols), type);
}

void forwardTransform(const CvMat* operand, CvMat* buffer) {
    CvMat area;
    cvGetSubRect(buffer, &area, cvRect(0, 0, operand->cols, operand->rows));
    cvCopy(operand, &area);
    if (buffer->cols > operand->cols) {
        CvMat strip;
        cvGetSubRect(buffer, &strip, cvRect(operand->cols, 0, buffer->cols - operand->cols, operand->rows));
        cvSetZero(&strip);
    }
    cvDFT(buffer, buffer, CV_DXT_FORWARD, operand->rows);
}

void copyWindow(const CvMat* buffer, int x, int y, CvMat* result) {
    CvMat window;
    cvGetSubRect(buffer, &window, cvRect(x, y, result->cols, result->rows));
    cvCopy(&window, result);
}

}  // namespace ocelo
