// The text form of a float or complex matrix on standard output.
#include <cstdio>

#include "mat_rows.h"
#include "ocelo/matrix_conversions.h"

void zkImp(const CvMat* matrix) {
    const bool real = ocelo::isMatOf(matrix, CV_32FC1);
    const bool complex = ocelo::isMatOf(matrix, CV_32FC2);
    if (!real && !complex) {
        // Both tests are also false for a null matrix, which has no type to print.
        if (matrix) std::printf("tipo==0x%08x\n", static_cast<unsigned>(matrix->type));
        erro("Erro: Tipo nao implementado", "");
        return;
    }
    // A matrix without elements passes the type test too, so its sizes are still printed.
    std::printf("%d %d\n\n", matrix->rows, matrix->cols);
    for (int i = 0; i < matrix->rows; ++i) {
        const float* values = reinterpret_cast<const float*>(ocelo::matRow(matrix, i));
        for (int j = 0; j < matrix->cols; ++j) {
            if (real) {
                std::printf("%8.3f ", values[j]);
            } else {
                // Real and imaginary parts alternate within a row: column 3 is at values[6] and
                // values[7].
                std::printf("(%8.3f,%8.3f) ", values[2 * j], values[2 * j + 1]);
            }
        }
        std::printf("\n");
    }
    std::printf("\n");
}
