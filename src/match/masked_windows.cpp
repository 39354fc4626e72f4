// The masked cross-correlation's window sums and its scores, shared by the
// one-template and the stack forms.
#include "masked_windows.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>

#include "bridge/pool.h"
#include "freq/transform.h"
#include "real_score_rows.h"
#include "template_placement.h"
#include "unit_weights.h"
#include "value_grid.h"

namespace ocelo {

namespace {

int64_t countedPixels(const IMGGRY& mask) {
    int64_t count = 0;
    for (int k = 0; k < mask.total(); ++k) count += mask.data()[k] != 0;
    return count;
}

// Spreads of the float form below 2^-36 n A^2 (a standard deviation of
// 2^-18 A, A the image's largest deviation from c) count as 0: the
// transforms' rounding leaves a window of one value a spread of about
// 1e-13 sqrt(n) A^2, far below it, and a window 1e-4 of the range apart
// is far above it.
constexpr double kFlatSpread = 0x1p-36;

// The score of one window: numerator N, the correlations' sums s and s2
// over its m counted pixels inside the image (the other n - m lie outside,
// of value 0). Inside, the spread about the inside mean is s2 - s^2 / m;
// the outside pixels add (n - m) Z^2 / (n m), Z the inside pixels' sum of
// values (s + c m): two terms that are never negative.
inline float maskedScore(double numerator, double s, double s2, int64_t inside, const MaskRule& rule) {
    double spread;
    bool flat;
    if (rule.exact) {
        // Grey values with c = 0: the pixels outside add only zeros, and
        // n S2 - S^2 is formed in integers.
        const auto sum = static_cast<__int128>(std::llrint(s));
        const auto squares = static_cast<__int128>(std::llrint(s2));
        const __int128 whole = squares * rule.counted - sum * sum;
        flat = whole <= 0;
        spread = static_cast<double>(whole) / static_cast<double>(rule.counted);
    } else if (inside == 0) {
        spread = 0.0;
        flat = true;
    } else {
        const double m = static_cast<double>(inside);
        const double values = s + rule.reference * m;
        const double outside = static_cast<double>(rule.counted - inside);
        spread = (s2 - s * s / m) + outside * values * values / (static_cast<double>(rule.counted) * m);
        flat = spread <= rule.flat_spread;
    }
    // A flat window scores N * 0: 0, unless N is not a number.
    const double scale = flat ? 0.0 : 1.0 / std::sqrt(spread);
    return realScore(numerator, scale);
}

template <class Image>
void correlateWith(const Image& image, int window_y, const MaskRule& rule, const CvMat* mask_spectrum,
                   const CvMat* values, CvMat* sums, CvMat* square_sums) {
    const int rows = image.rows();
    if (values != sums) cvCopy(values, sums);
    correlateInPlace(mask_spectrum, sums, window_y, rows);
    forwardTransformImage(image, rule.reference, Placed::Squares, square_sums);
    correlateInPlace(mask_spectrum, square_sums, window_y, rows);
}

template <class Image>
void correlate(const Image& image, const IMGGRY& mask, const MaskRule& rule, RealBuffer& mask_spectrum,
               const CvMat* values, CvMat* sums, CvMat* square_sums) {
    forwardTransformWeights(turned(maskCounts(mask)), mask.rows(), mask.cols(), mask_spectrum.get());
    correlateWith(image, mask.rows() / 2, rule, mask_spectrum.get(), values, sums, square_sums);
}

}  // namespace

MaskRule greyMaskRule(const IMGGRY& mask) { return MaskRule{countedPixels(mask), 0.0, true, 0.0}; }

MaskRule realMaskRule(const IMGGRY& mask, float lo, float hi) {
    const int64_t counted = countedPixels(mask);
    const ValueGrid grid = valueGridOf(lo, hi, counted);
    const double deviation = grid.largest_deviation;
    return MaskRule{counted, grid.reference, false, kFlatSpread * static_cast<double>(counted) * deviation * deviation};
}

std::vector<double> maskCounts(const IMGGRY& mask) {
    std::vector<double> counts(static_cast<size_t>(mask.total()));
    for (int k = 0; k < mask.total(); ++k) counts[k] = mask.data()[k] != 0 ? 1.0 : 0.0;
    return counts;
}

void correlateWithMask(const IMGGRY& image, const IMGGRY& mask, const MaskRule& rule, RealBuffer& mask_spectrum,
                       const CvMat* values, CvMat* sums, CvMat* square_sums) {
    correlate(image, mask, rule, mask_spectrum, values, sums, square_sums);
}

void correlateWithMask(const IMGFLT& image, const IMGGRY& mask, const MaskRule& rule, RealBuffer& mask_spectrum,
                       const CvMat* values, CvMat* sums, CvMat* square_sums) {
    correlate(image, mask, rule, mask_spectrum, values, sums, square_sums);
}

void correlateWithMaskSpectrum(const IMGGRY& image, int window_y, const MaskRule& rule, const CvMat* mask_spectrum,
                               const CvMat* values, CvMat* sums, CvMat* square_sums) {
    correlateWith(image, window_y, rule, mask_spectrum, values, sums, square_sums);
}

void correlateWithMaskSpectrum(const IMGFLT& image, int window_y, const MaskRule& rule, const CvMat* mask_spectrum,
                               const CvMat* values, CvMat* sums, CvMat* square_sums) {
    correlateWith(image, window_y, rule, mask_spectrum, values, sums, square_sums);
}

void maskedScoreRows(const CvMat* numerators, const CvMat* sums, const CvMat* square_sums,
                     const std::vector<double>& weights, const std::vector<double>& counts, const MaskRule& rule,
                     int rows, int cols, int template_rows, int template_cols, float* scores) {
    const int window_x = template_cols / 2, window_y = template_rows / 2;
    const TemplatePlacement placement(rows, cols, template_rows, template_cols);
    const RectSums<double> counted(counts.data(), template_rows, template_cols);
    const RectSums<double> weight_sums(weights.data(), template_rows, template_cols);
    // The buffers are only read: windowRow takes them as it finds them.
    CvMat* n_buffer = const_cast<CvMat*>(numerators);
    CvMat* s_buffer = const_cast<CvMat*>(sums);
    CvMat* s2_buffer = const_cast<CvMat*>(square_sums);
    forRowBands(rows, static_cast<int64_t>(rows) * cols, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const double* n = windowRow(n_buffer, window_x, window_y, i);
            const double* s = windowRow(s_buffer, window_x, window_y, i);
            const double* s2 = windowRow(s2_buffer, window_x, window_y, i);
            float* out = scores + static_cast<size_t>(i) * cols;
            const bool whole_rows = placement.wholeRows(i);
            const TemplateSpan rows_inside = placement.rowsInside(i);
            // Windows reaching past the edges: their counted pixels inside,
            // and their outside pixels given back as 0 in the numerator.
            auto edge = [&](int j) {
                const TemplateSpan cols_inside = placement.colsInside(j);
                const auto inside = static_cast<int64_t>(std::llrint(counted.sum(rows_inside, cols_inside)));
                const double numerator = n[j] + rule.reference * weight_sums.sum(rows_inside, cols_inside);
                out[j] = maskedScore(numerator, s[j], s2[j], inside, rule);
            };
            const int whole_first = whole_rows ? placement.firstWholeColumn() : cols;
            const int whole_end = whole_rows ? placement.endWholeColumns() : cols;
            for (int j = 0; j < whole_first; ++j) edge(j);
            for (int j = whole_first; j < whole_end; ++j) out[j] = maskedScore(n[j], s[j], s2[j], rule.counted, rule);
            for (int j = std::max(whole_first, whole_end); j < cols; ++j) edge(j);
        }
    });
}

}  // namespace ocelo
