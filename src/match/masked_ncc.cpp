// The exact masked cross-correlation: the mask selects the template's and
// the window's pixels alike. Four double-precision transforms (the image's
// values less a reference, their squares, the masked weights, the mask) and
// three inverses give, for every window, the numerator and the sum and sum
// of squares of its counted pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bridge/memory_budget.h"
#include "freq/transform.h"
#include "ocelo/match.h"
#include "ocelo/memory.h"
#include "real_score_rows.h"
#include "real_spectrum.h"
#include "template_placement.h"
#include "unit_weights.h"
#include "value_grid.h"

namespace {

// The counted pixels' statistics of every window, from the correlations
// with the mask of the image's values less c (`sums`) and of their squares
// (`square_sums`), over the counted pixels that lie inside the image.
struct MaskedWindows {
    const double* sums;
    const double* square_sums;
};

// What a window's counted pixels' sum of squared deviations needs beyond
// the two correlations, and the rule for a window of one value.
struct MaskRule {
    int64_t counted;         // n, the mask's pixels
    double reference;        // c
    bool exact;              // the grey form: sums rounded to the integers they are
    double flat_spread;      // the float form: spreads up to this count as 0
};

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
    return ocelo::realScore(numerator, scale);
}

template <class Image>
IMGFLT maskedScores(const Image& image, const std::vector<double>& weights, const IMGGRY& mask,
                    const MaskRule& rule) {
    const int rows = image.rows(), cols = image.cols();
    const int template_rows = mask.rows(), template_cols = mask.cols();
    const int window_x = template_cols / 2, window_y = template_rows / 2;
    std::vector<double> counts(static_cast<size_t>(mask.total()));
    for (int k = 0; k < mask.total(); ++k) counts[k] = mask.data()[k] != 0 ? 1.0 : 0.0;

    // Image's spectrum; the numerators; the mask's spectrum, then the
    // window sums over the image's (in its buffer); the squares' sums.
    ocelo::RealBuffer values(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformImage(image, rule.reference, ocelo::Placed::Values, values.get());
    ocelo::RealBuffer numerators(rows, cols, template_rows, template_cols);
    ocelo::forwardTransformWeights(ocelo::turned(weights), template_rows, template_cols, numerators.get());
    ocelo::correlateInPlace(values.get(), numerators.get(), window_y, rows);
    ocelo::RealBuffer squares(rows, cols, template_rows, template_cols);
    {
        ocelo::RealBuffer mask_spectrum(rows, cols, template_rows, template_cols);
        ocelo::forwardTransformWeights(ocelo::turned(counts), template_rows, template_cols, mask_spectrum.get());
        ocelo::correlateInPlace(mask_spectrum.get(), values.get(), window_y, rows);
        ocelo::forwardTransformImage(image, rule.reference, ocelo::Placed::Squares, squares.get());
        ocelo::correlateInPlace(mask_spectrum.get(), squares.get(), window_y, rows);
    }

    const ocelo::TemplatePlacement placement(rows, cols, template_rows, template_cols);
    const ocelo::RectSums<double> counted(counts.data(), template_rows, template_cols);
    const ocelo::RectSums<double> weight_sums(weights.data(), template_rows, template_cols);
    IMGFLT scores;
    scores.resizeUninitialised(rows, cols);
    ocelo::forRowBands(rows, static_cast<int64_t>(rows) * cols, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const double* n = ocelo::windowRow(numerators.get(), window_x, window_y, i);
            const double* s = ocelo::windowRow(values.get(), window_x, window_y, i);
            const double* s2 = ocelo::windowRow(squares.get(), window_x, window_y, i);
            float* out = scores.data() + static_cast<size_t>(i) * cols;
            const bool whole_rows = placement.wholeRows(i);
            const ocelo::TemplateSpan rows_inside = placement.rowsInside(i);
            // Windows reaching past the edges: their counted pixels inside,
            // and their outside pixels given back as 0 in the numerator.
            auto edge = [&](int j) {
                const ocelo::TemplateSpan cols_inside = placement.colsInside(j);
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
    return scores;
}

int64_t countedPixels(const IMGGRY& mask) {
    int64_t count = 0;
    for (int k = 0; k < mask.total(); ++k) count += mask.data()[k] != 0;
    return count;
}

template <class Image>
bool soundOperands(const Image& image, const Image& templ, const IMGGRY& mask) {
    if (image.total() == 0 || templ.total() == 0) {
        erro("Erro zkNCCMascara: matriz vazia", "");
        return false;
    }
    if (mask.rows() != templ.rows() || mask.cols() != templ.cols()) {
        erro("Erro zkNCCMascara: mascara de tamanho diferente do modelo", "");
        return false;
    }
    return true;
}

bool withinBudget(int rows, int cols, int template_rows, int template_cols, bool real) {
    return ocelo::withinBudget("zkNCCMascara", zkMemoriaNCCMascara(rows, cols, template_rows, template_cols, real));
}

// Spreads of the float form below 2^-36 n A^2 (a standard deviation of
// 2^-18 A, A the image's largest deviation from c) count as 0: the
// transforms' rounding leaves a window of one value a spread of about
// 1e-13 sqrt(n) A^2, far below it, and a window 1e-4 of the range apart
// is far above it.
constexpr double kFlatSpread = 0x1p-36;

}  // namespace

IMGFLT zkNCCMascara(IMGGRY image, IMGGRY templ, IMGGRY mask) {
    if (!soundOperands(image, templ, mask)) return IMGFLT();
    if (!withinBudget(image.rows(), image.cols(), templ.rows(), templ.cols(), false)) return IMGFLT();
    const MaskRule rule{countedPixels(mask), 0.0, true, 0.0};
    return maskedScores(image, ocelo::unitWeights(templ, mask), mask, rule);
}

IMGFLT zkNCCMascara(IMGFLT image, IMGFLT templ, IMGGRY mask) {
    if (!soundOperands(image, templ, mask)) return IMGFLT();
    float lo, hi;
    if (!ocelo::finiteRange(image, lo, hi)) {
        erro("Erro zkNCCMascara: imagem com valor nao finito", "");
        return IMGFLT();
    }
    for (int k = 0; k < templ.total(); ++k) {
        if (mask.data()[k] != 0 && !std::isfinite(templ.data()[k])) {
            erro("Erro zkNCCMascara: modelo com valor nao finito", "");
            return IMGFLT();
        }
    }
    if (!withinBudget(image.rows(), image.cols(), templ.rows(), templ.cols(), true)) return IMGFLT();
    const int64_t counted = countedPixels(mask);
    const ocelo::ValueGrid grid = ocelo::valueGridOf(lo, hi, counted);
    const double deviation = grid.largest_deviation;
    const MaskRule rule{counted, grid.reference, false, kFlatSpread * static_cast<double>(counted) * deviation * deviation};
    return maskedScores(image, ocelo::unitWeights(templ, mask), mask, rule);
}
