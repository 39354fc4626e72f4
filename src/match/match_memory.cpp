// What the cross-correlations and OpenCV's template matching hold at their
// peak. The cross-correlations keep the image's spectrum while a second
// buffer holds a template's; then the scores, each band of rows being
// scored with summed-area table rows of its own (one band per worker).
#include <opencv2/core/utility.hpp>

#include <algorithm>

#include "bridge/memory_budget.h"
#include "freq/transform.h"
#include "match/level_window_scales.h"
#include "match/score_bands.h"
#include "match/window_scales.h"
#include "ocelo/memory.h"
#include "ncc_pieces.h"

namespace {

using ocelo::plus;
using ocelo::side;
using ocelo::times;

// The two summed-area tables of each band (what WindowScales keeps of Tr +
// 1 rows of 64-bit sums, no more than the rows the band builds) and its
// four rows of sums and scales, over the bands scored at once.
uint64_t bandTablesBytes(int ir, int ic, int tr) {
    const int top = (tr - 1) / 2 + 1;
    const int bottom = tr - top;
    return ocelo::scoreBandsBytes(ir, tr, cv::getNumThreads(), [&](int first, int end) {
        const long long built = std::min<long long>(ir - 1, static_cast<long long>(end) - 1 + bottom) -
                                std::max(first - top, -1);
        const long long slots = std::min<long long>(ocelo::WindowScales::tableSlots(ir, tr, end - first), built);
        return times(plus(times(2, side(slots)), 4), times(side(ic), 8));
    });
}

// The turned copy of a template and its float weights.
uint64_t templateBytes(int tr, int tc) { return times({side(tr), side(tc), 2 + 4}); }

uint64_t numeratorBuffer(int ir, int ic, int tr, int tc) {
    return ocelo::transformBufferBytes(static_cast<long long>(ir) + tr - 1, static_cast<long long>(ic) + tc - 1, 4);
}

uint64_t transformScratch(int ir, int ic, int tr, int tc) {
    return ocelo::transformScratchBytes(static_cast<long long>(ir) + tr - 1, static_cast<long long>(ic) + tc - 1);
}

// The float forms: double-precision transform buffers and their scratch
// (twice the single-precision one's).
uint64_t realBuffer(int ir, int ic, int tr, int tc) {
    return ocelo::transformBufferBytes(static_cast<long long>(ir) + tr - 1, static_cast<long long>(ic) + tc - 1, 8);
}

uint64_t realScratch(int ir, int ic, int tr, int tc) { return times(2, transformScratch(ir, ic, tr, tc)); }

// The float forms' level window sums of each band: the rows of 64-bit
// levels it keeps (LevelWindowScales), and per column the sums of levels
// and of their squares (8 and 16 bytes), their running sums along the row
// (8 and 16) and the scales (8), over the bands scored at once.
uint64_t levelBandBytes(int ir, int ic, int tr) {
    return ocelo::scoreBandsBytes(ir, tr, cv::getNumThreads(), [&](int first, int end) {
        const int slots = ocelo::LevelWindowScales::levelSlots(ir, tr, first, end);
        return times(plus(times(8, side(slots)), 56), side(ic));
    });
}

// The float weights, turned and in their own order, and their summed-area
// table for the windows reaching past the edges.
uint64_t realWeightBytes(int tr, int tc) { return times({side(tr) + 1, side(tc) + 1, 3 * 8}); }

}  // namespace

uint64_t zkMemoriaNCC(int ir, int ic, int tr, int tc) {
    if (ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return 0;
    const uint64_t buffer = numeratorBuffer(ir, ic, tr, tc);
    const uint64_t scores = times({side(ir), side(ic), 4});
    // The template's spectrum is released before the scores are made.
    return plus({templateBytes(tr, tc), buffer, std::max(buffer, plus(scores, bandTablesBytes(ir, ic, tr))),
                 transformScratch(ir, ic, tr, tc)});
}

uint64_t zkMemoriaNCC(int ir, int ic, int tr, int tc, bool real) {
    if (!real) return zkMemoriaNCC(ir, ic, tr, tc);
    if (ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return 0;
    const uint64_t buffer = realBuffer(ir, ic, tr, tc);
    const uint64_t scores = times({side(ir), side(ic), 4});
    // The template's spectrum is released before the scores are made.
    return plus({realWeightBytes(tr, tc), buffer, std::max(plus(buffer, realScratch(ir, ic, tr, tc)),
                                                            plus(scores, levelBandBytes(ir, ic, tr)))});
}

uint64_t zkMemoriaMultNCC(int ir, int ic, int planes, int tr, int tc, bool real) {
    if (!real) return zkMemoriaMultNCC(ir, ic, planes, tr, tc);
    const uint64_t pixels = times(side(ir), side(ic));
    const uint64_t outputs = times(pixels, 4 + 2);
    if (planes <= 0 || ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return outputs;
    const uint64_t spectrum = realBuffer(ir, ic, tr, tc);
    const uint64_t bands = levelBandBytes(ir, ic, tr);
    const uint64_t scratch = realScratch(ir, ic, tr, tc);
    const uint64_t scales = times(pixels, 8);
    const uint64_t per_worker = plus(spectrum, times(pixels, 4 + 2));
    const uint64_t workers = side(ocelo::stackWorkers(
        planes, per_worker > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(per_worker)));
    const uint64_t stack = plus({times(workers, plus(spectrum, realWeightBytes(tr, tc))),
                                 times(workers - 1, times(pixels, 4 + 2))});
    if (planes == 1) return plus({outputs, spectrum, spectrum, bands, realWeightBytes(tr, tc), scratch});
    // Plane by plane, the first plane's buffer is held while the scales are
    // made; shared out, the scales are made first.
    const uint64_t work = workers > 1 ? std::max(bands, stack) : plus(bands, stack);
    return plus({outputs, spectrum, scales, work, scratch});
}

uint64_t zkMemoriaNCCMascara(int ir, int ic, int tr, int tc, bool /*real: both forms hold the same*/) {
    if (ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return 0;
    const uint64_t buffer = realBuffer(ir, ic, tr, tc);
    const uint64_t scores = times({side(ir), side(ic), 4});
    // The image's spectrum, the numerators, the mask's spectrum and the
    // squares' (the image's spectrum becoming its window sums); then,
    // the mask's spectrum released, the scores.
    return plus(times(2, realWeightBytes(tr, tc)),
                std::max(plus(times(4, buffer), realScratch(ir, ic, tr, tc)), plus(times(3, buffer), scores)));
}

uint64_t zkMemoriaMultNCCMascara(int ir, int ic, int planes, int tr, int tc, bool /*real: both forms hold the same*/) {
    const uint64_t pixels = times(side(ir), side(ic));
    const uint64_t outputs = times(pixels, 4 + 2);
    if (planes <= 0 || ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return outputs;
    const uint64_t buffer = realBuffer(ir, ic, tr, tc);
    const uint64_t scratch = realScratch(ir, ic, tr, tc);
    // The image's spectrum and its two window sums stay; while they are
    // made the mask's spectrum is a fourth buffer. Then each worker holds
    // a numerators buffer, one plane's scores and the template's weights,
    // and those after the first best scores and numbers of their own.
    const uint64_t work = plus(buffer, times(pixels, 4));
    const uint64_t workers =
        side(ocelo::stackWorkers(planes, work > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(work)));
    const uint64_t stack = plus({times(workers, plus(work, times(2, realWeightBytes(tr, tc)))),
                                 times(workers - 1, times(pixels, 4 + 2))});
    return plus({outputs, times(3, buffer), std::max(buffer, stack), scratch});
}

uint64_t zkMemoriaMultNCC(int ir, int ic, int planes, int tr, int tc) {
    const uint64_t pixels = times(side(ir), side(ic));
    const uint64_t outputs = times(pixels, 4 + 2);
    if (planes <= 0 || ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0) return outputs;
    const uint64_t spectrum = numeratorBuffer(ir, ic, tr, tc);
    const uint64_t bands = bandTablesBytes(ir, ic, tr);
    const uint64_t scratch = transformScratch(ir, ic, tr, tc);
    // Shared out among workers: the window scales of the whole image,
    // computed once, and each worker with a template buffer, those after the
    // first with best scores and numbers of their own.
    const uint64_t scales = times(pixels, 8);
    const uint64_t per_worker = plus(spectrum, times(pixels, 4 + 2));
    const uint64_t workers = side(ocelo::stackWorkers(
        planes, per_worker > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(per_worker)));
    const uint64_t stack = plus({times(workers, plus(spectrum, templateBytes(tr, tc))),
                                 times(workers - 1, times(pixels, 4 + 2))});
    // One template, or fewer than threads plane after plane: one template
    // buffer, each plane's rows scored in bands with no array of scales.
    if (workers == 1) return plus({outputs, spectrum, spectrum, bands, templateBytes(tr, tc), scratch});
    return plus({outputs, spectrum, scales, std::max(bands, stack), scratch});
}

uint64_t zkMemoriaMatchTemplate(int ir, int ic, int tr, int tc, bool real) {
    if (ir <= 0 || ic <= 0 || tr <= 0 || tc <= 0 || tr > ir || tc > ic) return 0;
    const uint64_t element = real ? 4 : 1;
    const uint64_t copies = plus(times({side(ir), side(ic), element}), times({side(tr), side(tc), element}));
    // The result matrix and the image made from it.
    const uint64_t result = times({side(ir - tr + 1), side(ic - tc + 1), 4 * 2});
    // OpenCV's own: the summed-area tables of the normed and coefficient
    // methods, of values and squares (measured: 12 bytes a pixel for grey
    // images, 16 for float ones).
    const uint64_t tables = times({side(ir + 1), side(ic + 1), real ? 16u : 12u});
    return plus({copies, result, tables});
}

namespace ocelo {

NccPieces nccPieces(int ir, int ic, int tr, int tc, bool real) {
    if (real) return {realBuffer(ir, ic, tr, tc), realScratch(ir, ic, tr, tc), levelBandBytes(ir, ic, tr),
                      realWeightBytes(tr, tc)};
    return {numeratorBuffer(ir, ic, tr, tc), transformScratch(ir, ic, tr, tc), bandTablesBytes(ir, ic, tr),
            templateBytes(tr, tc)};
}

}  // namespace ocelo
