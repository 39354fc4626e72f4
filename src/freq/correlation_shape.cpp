#include "correlation_shape.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace ocelo {

namespace {

// Work per element of OpenCV's complex 1-D transform of a length with e2,
// e3, e5 factors of 2, 3, 5, relative to one radix-2 stage: measured on its
// transforms of 500 to 4500 points, a factor of 3 costs about 2.3 stages of
// 2 and a factor of 5 about 2.8.
constexpr double kRadix3 = 2.3;
constexpr double kRadix5 = 2.8;

// A real transform of an even length costs about 0.55 of the complex one of
// that length (OpenCV packs it into a complex transform of half the length);
// of an odd length, as much as the complex one.
constexpr double kEvenReal = 0.55;

// The passes over memory per element besides the transforms (placement,
// column gathers and scatters, the product), in the same units.
constexpr double kPassesPerElement = 8.0;

// Sizes are looked for up to twice the need: there is a power of 2 there.
constexpr int64_t kSearchSpan = 2;

// A larger shape must promise at least this much less work than the
// smallest one, which holds the least memory.
constexpr double kWorthGrowing = 0.02;

double stages(int n) {
    double work = 0.0;
    for (; n % 2 == 0; n /= 2) work += 1.0;
    for (; n % 3 == 0; n /= 3) work += kRadix3;
    for (; n % 5 == 0; n /= 5) work += kRadix5;
    return work;
}

// The products of 2, 3 and 5 in need ... kSearchSpan * need, in order.
std::vector<int> fastSizes(int need) {
    const int64_t lo = std::max(need, 1);
    const int64_t hi = std::min<int64_t>(kSearchSpan * lo, std::numeric_limits<int>::max());
    std::vector<int> sizes;
    for (int64_t five = 1; five <= hi; five *= 5)
        for (int64_t three = five; three <= hi; three *= 3)
            for (int64_t two = three; two <= hi; two *= 2)
                if (two >= lo) sizes.push_back(static_cast<int>(two));
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// The row length's share of the work (real rows) and the column length's
// (complex columns), for rows and columns apart.
double rowWork(int n) { return (n % 2 == 0 ? kEvenReal : 1.0) * stages(n); }
double columnWork(int m) { return stages(m); }

}  // namespace

double correlationWork(TransformShape shape, int image_rows, int template_rows) {
    const double m = shape.rows, n = shape.cols;
    const double transformed_rows = 2.0 * image_rows + template_rows;
    // Three column transforms (the template's, the image's forward and the
    // inverse) of n / 2 complex columns each.
    return transformed_rows * n * rowWork(shape.cols) + 1.5 * n * m * columnWork(shape.rows) +
           m * n * kPassesPerElement;
}

TransformShape correlationShape(int image_rows, int image_cols, int template_rows, int template_cols) {
    const int64_t need_rows = std::max<int64_t>(int64_t{image_rows} + template_rows / 2, template_rows);
    const int64_t need_cols = std::max<int64_t>(int64_t{image_cols} + template_cols / 2, template_cols);
    if (need_rows > std::numeric_limits<int>::max() || need_cols > std::numeric_limits<int>::max()) return {0, 0};
    const std::vector<int> row_sizes = fastSizes(static_cast<int>(need_rows));
    const std::vector<int> col_sizes = fastSizes(static_cast<int>(need_cols));
    if (row_sizes.empty() || col_sizes.empty()) return {0, 0};
    const TransformShape smallest{row_sizes.front(), col_sizes.front()};
    TransformShape best = smallest;
    double least = correlationWork(smallest, image_rows, template_rows);
    const double worth = (1.0 - kWorthGrowing) * least;
    for (const int m : row_sizes) {
        for (const int n : col_sizes) {
            const double work = correlationWork({m, n}, image_rows, template_rows);
            if (work < least) {
                least = work;
                best = {m, n};
            }
        }
    }
    return least < worth ? best : smallest;
}

}  // namespace ocelo
