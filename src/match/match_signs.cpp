// The signs of zkMultNCC's absolute scores at the matches, from a direct sum
// over each match's window rather than a score map per template.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "ocelo/peaks.h"

namespace {

// The template's weights as zkNCC forms them, up to their norm, which no
// sign depends on: each pixel less the mean of all pixels, or in mask mode
// of the pixels other than 0, which weigh nothing.
std::vector<double> weightsOf(const IMGGRY& templ, bool mask) {
    const size_t n = static_cast<size_t>(templ.rows()) * static_cast<size_t>(templ.cols());
    const uint8_t* pixels = templ.data();
    int64_t sum = 0, counted = 0;
    for (size_t k = 0; k < n; ++k) {
        if (mask && pixels[k] == 0) continue;
        sum += pixels[k];
        ++counted;
    }
    const double mean = counted ? static_cast<double>(sum) / static_cast<double>(counted) : 0.0;
    std::vector<double> weights(n);
    for (size_t k = 0; k < n; ++k) weights[k] = mask && pixels[k] == 0 ? 0.0 : pixels[k] - mean;
    return weights;
}

// The sum of the weights times the window whose anchor pixel lies over
// (row, col); image pixels outside count as 0.
double numerator(const IMGGRY& image, const std::vector<double>& weights, int tr, int tc, int row, int col) {
    const int top = row - (tr - 1) / 2, left = col - (tc - 1) / 2;
    double sum = 0;
    for (int m = 0; m < tr; ++m) {
        const int i = top + m;
        if (i < 0 || i >= image.rows()) continue;
        const uint8_t* line = image.row(i);
        for (int q = 0; q < tc; ++q) {
            const int j = left + q;
            if (j >= 0 && j < image.cols()) sum += weights[static_cast<size_t>(m) * tc + q] * line[j];
        }
    }
    return sum;
}

}  // namespace

void zkSinaisCasamentos(const IMGGRY& image, const I3DGRY& templates, bool mask, std::vector<CASAMENTO>& matches) {
    for (const CASAMENTO& m : matches) {
        if (m.templ < 0 || m.templ >= templates.planes()) {
            erro("Erro zkSinaisCasamentos: modelo inexistente", "");
            return;
        }
    }
    if (!templates.planesHaveStackSize()) {
        erro("Erro zkSinaisCasamentos: pilha de modelos invalida", "");
        return;
    }
    // The matches template by template, with one template's weights at a
    // time: a stack may hold thousands.
    std::vector<size_t> order(matches.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return matches[a].templ < matches[b].templ; });
    std::vector<double> weights;
    for (size_t k = 0; k < order.size(); ++k) {
        CASAMENTO& m = matches[order[k]];
        if (k == 0 || m.templ != matches[order[k - 1]].templ) weights = weightsOf(templates(m.templ), mask);
        const int row = static_cast<int>(std::lround(m.row)), col = static_cast<int>(std::lround(m.col));
        const double sum = numerator(image, weights, templates.rows(), templates.cols(), row, col);
        m.score = sum < 0 ? -std::fabs(m.score) : std::fabs(m.score);
    }
}
