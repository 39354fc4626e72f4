// Summed-area tables of values and of squared values.
#include "vimbra/operations.h"

#include "vimbra/erro.h"

namespace {

// Inclusive prefix sums over rows and columns, in the accumulator type Acc
// (unsigned arithmetic wraps instead of overflowing), stored as Out.
template <class Out, class Acc, bool Squared>
MATRIZ<Out> prefixSums(const IMGGRY& image) {
    const int rows = image.rows();
    const int cols = image.cols();
    // Entries may start undefined because each is written before the next row reads it as its
    // upper neighbour.
    MATRIZ<Out> table = MATRIZ<Out>::uninitialised(rows, cols);
    if (rows == 0 || cols == 0) return table;
    Out* out = table.data();
    for (int i = 0; i < rows; ++i) {
        const uint8_t* in = image.row(i);
        Out* current = out + static_cast<size_t>(i) * cols;
        const Out* above = i > 0 ? current - cols : nullptr;
        Acc row_sum = 0;
        for (int j = 0; j < cols; ++j) {
            const Acc value = in[j];
            row_sum += Squared ? value * value : value;
            // An entry is its row's running sum plus the entry above: rows {1, 2} and {3, 4} give
            // {1, 3} and {4, 10}. The cast to unsigned recovers the wrapped sum from a stored
            // negative int; with squares, 33026 pixels of 255 already exceed the int range.
            const Acc total = row_sum + (above ? static_cast<Acc>(above[j]) : 0);
            current[j] = static_cast<Out>(total);
        }
    }
    return table;
}

}  // namespace

MATRIZ<int> integral(const IMGGRY& image) { return prefixSums<int, uint32_t, false>(image); }
MATRIZ<int> integral2(const IMGGRY& image) { return prefixSums<int, uint32_t, true>(image); }
MATRIZ<int64_t> integral64(const IMGGRY& image) { return prefixSums<int64_t, uint64_t, false>(image); }
MATRIZ<int64_t> integral2_64(const IMGGRY& image) { return prefixSums<int64_t, uint64_t, true>(image); }

// Computes one row of both 64-bit tables from the row before, so a caller needn't hold whole
// tables. Rows must be requested in order from 0, and each buffer needs image.cols() entries.
void integralRow64(const IMGGRY& image, int row, const int64_t* values_above, const int64_t* squares_above,
                   int64_t* values, int64_t* squares) {
    if (row < 0 || row >= image.rows()) {
        erro("Erro integralRow64: linha invalida", "");
        return;
    }
    const uint8_t* in = image.row(row);
    int64_t row_sum = 0;
    int64_t row_square_sum = 0;
    for (int j = 0; j < image.cols(); ++j) {
        const int64_t value = in[j];
        row_sum += value;
        row_square_sum += value * value;
        // Row 0 never reads the rows above, so those pointers may be null there. Each entry above
        // is read before its output is written, so values may share the buffer of values_above.
        values[j] = row_sum + (row > 0 ? values_above[j] : 0);
        squares[j] = row_square_sum + (row > 0 ? squares_above[j] : 0);
    }
}
