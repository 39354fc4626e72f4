/*
 * Copies float, complex and grey images into new CvMat matrices, and float and complex matrices
 * back into images. Rows are copied one at a time, since matrix rows are found through the step
 * and may have gaps between them. Two templates serve float and complex elements, whose bytes stay
 * as they are, while grey pixels are converted in a loop of their own. The caller owns each matrix
 * returned.
 */
#include "ocelo/matrix_conversions.h"

#include <cstring>

#include "cv_owned.h"
#include "mat_rows.h"

namespace {

// New matrix of the image's size holding its elements (same bytes).
template <class Image>
CvMat* createFrom(const Image& image, int type) {
    ocelo::OwnedMat matrix(cvCreateMat(image.rows(), image.cols(), type));
    const size_t row_bytes = static_cast<size_t>(image.cols()) * sizeof(*image.data());
    if (row_bytes > 0) {
        for (int i = 0; i < image.rows(); ++i) std::memcpy(ocelo::matRow(matrix.get(), i), image.row(i), row_bytes);
    }
    return matrix.release();
}

template <class Image>
void readInto(const CvMat* matrix, Image& image, int type) {
    // A null matrix or a wrong element type is reported before the resize, so the image keeps its
    // size and content.
    if (!ocelo::isMatOf(matrix, type)) {
        erro("Erro: Tipo de matriz invalido", "");
        return;
    }
    image.resize(matrix->rows, matrix->cols);
    const size_t row_bytes = static_cast<size_t>(image.cols()) * sizeof(*image.data());
    if (row_bytes == 0) return;
    for (int i = 0; i < image.rows(); ++i) std::memcpy(image.row(i), ocelo::matRow(matrix, i), row_bytes);
}

}  // namespace

CvMat* IMGFLT2zk(const IMGFLT& image) { return createFrom(image, CV_32FC1); }
CvMat* IMGCPX2zk(const IMGCPX& image) { return createFrom(image, CV_32FC2); }

CvMat* IMGGRY2CvMat(const IMGGRY& image) {
    ocelo::OwnedMat matrix(cvCreateMat(image.rows(), image.cols(), CV_32FC1));
    for (int i = 0; i < image.rows(); ++i) {
        const uint8_t* in = image.row(i);
        float* out = reinterpret_cast<float*>(ocelo::matRow(matrix.get(), i));
        // Values are not scaled: grey 200 becomes 200.0f.
        for (int j = 0; j < image.cols(); ++j) out[j] = in[j];
    }
    return matrix.release();
}

void zk2IMGFLT(const CvMat* matrix, IMGFLT& image) { readInto(matrix, image, CV_32FC1); }
void zk2IMGCPX(const CvMat* matrix, IMGCPX& image) { readInto(matrix, image, CV_32FC2); }
