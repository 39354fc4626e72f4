// The signs of absolute stack scores at the matches, from a direct sum over
// each match's window rather than a score map per template.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "ocelo/peaks.h"

namespace {

// The template's weights as the cross-correlations form them, up to their
// norm, which no sign depends on: each counted pixel less the counted
// pixels' mean, 0 for the others.
template <class Image, class Counted>
std::vector<double> weightsOf(const Image& templ, Counted&& counted) {
    const size_t n = static_cast<size_t>(templ.rows()) * static_cast<size_t>(templ.cols());
    const auto* pixels = templ.data();
    double sum = 0;
    int64_t count = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!counted(k)) continue;
        sum += pixels[k];
        ++count;
    }
    const double mean = count ? sum / static_cast<double>(count) : 0.0;
    std::vector<double> weights(n);
    for (size_t k = 0; k < n; ++k) weights[k] = counted(k) ? pixels[k] - mean : 0.0;
    return weights;
}

// The sum of the weights times the window whose anchor pixel lies over
// (row, col), image pixels outside counting as 0. The window's values are
// taken less the anchor pixel's, whose part is added back through the
// weights' sum: float data far from 0 keeps its small differences.
template <class Image>
double numerator(const Image& image, const std::vector<double>& weights, int tr, int tc, int row, int col) {
    const int top = row - (tr - 1) / 2, left = col - (tc - 1) / 2;
    const double reference = image(std::clamp(row, 0, image.rows() - 1), std::clamp(col, 0, image.cols() - 1));
    double sum = 0, weight_sum = 0;
    for (int m = 0; m < tr; ++m) {
        const int i = top + m;
        if (i < 0 || i >= image.rows()) continue;
        const auto* line = image.row(i);
        for (int q = 0; q < tc; ++q) {
            const int j = left + q;
            if (j < 0 || j >= image.cols()) continue;
            const double w = weights[static_cast<size_t>(m) * tc + q];
            sum += w * (line[j] - reference);
            weight_sum += w;
        }
    }
    return sum + reference * weight_sum;
}

template <class Stack>
bool soundMatches(const Stack& templates, const std::vector<CASAMENTO>& matches) {
    for (const CASAMENTO& m : matches) {
        if (m.templ < 0 || m.templ >= templates.planes()) {
            erro("Erro zkSinaisCasamentos: modelo inexistente", "");
            return false;
        }
    }
    if (!templates.planesHaveStackSize()) {
        erro("Erro zkSinaisCasamentos: pilha de modelos invalida", "");
        return false;
    }
    return true;
}

// `weights_of(plane)` gives a plane's weights.
template <class Image, class Stack, class WeightsOf>
void giveSigns(const Image& image, const Stack& templates, WeightsOf&& weights_of, std::vector<CASAMENTO>& matches) {
    if (matches.empty() || image.total() == 0) return;
    // The matches template by template, with one template's weights at a
    // time: a stack may hold thousands.
    std::vector<size_t> order(matches.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return matches[a].templ < matches[b].templ; });
    std::vector<double> weights;
    for (size_t k = 0; k < order.size(); ++k) {
        CASAMENTO& m = matches[order[k]];
        if (k == 0 || m.templ != matches[order[k - 1]].templ) weights = weights_of(templates(m.templ));
        const int row = static_cast<int>(std::lround(m.row)), col = static_cast<int>(std::lround(m.col));
        const double sum = numerator(image, weights, templates.rows(), templates.cols(), row, col);
        m.score = sum < 0 ? -std::fabs(m.score) : std::fabs(m.score);
    }
}

template <class Image, class Stack>
void signsWithMaskMode(const Image& image, const Stack& templates, bool mask, std::vector<CASAMENTO>& matches) {
    if (!soundMatches(templates, matches)) return;
    giveSigns(image, templates, [&](const auto& plane) {
        return weightsOf(plane, [&](size_t k) { return !mask || plane.data()[k] != 0; });
    }, matches);
}

template <class Image, class Stack>
void signsUnderMask(const Image& image, const Stack& templates, const IMGGRY& mask, std::vector<CASAMENTO>& matches) {
    if (!soundMatches(templates, matches)) return;
    if (mask.rows() != templates.rows() || mask.cols() != templates.cols()) {
        erro("Erro zkSinaisCasamentos: mascara de tamanho diferente do modelo", "");
        return;
    }
    giveSigns(image, templates, [&](const auto& plane) {
        return weightsOf(plane, [&](size_t k) { return mask.data()[k] != 0; });
    }, matches);
}

}  // namespace

void zkSinaisCasamentos(const IMGGRY& image, const I3DGRY& templates, bool mask, std::vector<CASAMENTO>& matches) {
    signsWithMaskMode(image, templates, mask, matches);
}

void zkSinaisCasamentos(const IMGFLT& image, const I3DFLT& templates, bool mask, std::vector<CASAMENTO>& matches) {
    signsWithMaskMode(image, templates, mask, matches);
}

void zkSinaisCasamentos(const IMGGRY& image, const I3DGRY& templates, const IMGGRY& mask,
                        std::vector<CASAMENTO>& matches) {
    signsUnderMask(image, templates, mask, matches);
}

void zkSinaisCasamentos(const IMGFLT& image, const I3DFLT& templates, const IMGGRY& mask,
                        std::vector<CASAMENTO>& matches) {
    signsUnderMask(image, templates, mask, matches);
}
