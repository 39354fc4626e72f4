// What a prepared template holds, and what one of its calls holds beside it.
#include <algorithm>

#include "bridge/memory_budget.h"
#include "ncc_pieces.h"
#include "ocelo/prepared.h"

using ocelo::plus;
using ocelo::side;
using ocelo::times;

namespace {

bool positive(int ir, int ic, int tr, int tc) { return ir > 0 && ic > 0 && tr > 0 && tc > 0; }

}  // namespace

uint64_t zkMemoriaModeloNCC(int ir, int ic, int tr, int tc, bool real, bool exact_mask) {
    if (!positive(ir, ic, tr, tc)) return 0;
    const ocelo::NccPieces p = ocelo::nccPieces(ir, ic, tr, tc, real || exact_mask);
    if (!exact_mask) {
        // While made: the spectrum, the template's weights and the scratch;
        // then the spectrum and a numerators buffer.
        return std::max(plus({p.buffer, p.template_, p.scratch}), times(2, p.buffer));
    }
    // The weights' and the mask's spectra, the copy of the mask, the
    // weights and counts; then three buffers of one scene's work.
    const uint64_t kept = plus({times(2, p.template_), times({side(tr), side(tc), 1})});
    return std::max(plus({times(2, p.buffer), kept, p.scratch}), plus(times(5, p.buffer), kept));
}

uint64_t zkMemoriaModeloNCCCena(int ir, int ic, int tr, int tc, bool real, bool exact_mask) {
    if (!positive(ir, ic, tr, tc)) return 0;
    const ocelo::NccPieces p = ocelo::nccPieces(ir, ic, tr, tc, real || exact_mask);
    const uint64_t scores = times({side(ir), side(ic), 4});
    // The transforms' scratch, then the scores with the window tables (and
    // the sums of the weights at the edges for the double-precision forms).
    if (exact_mask) return std::max(p.scratch, plus(scores, times(2, p.template_)));
    if (real) return std::max(p.scratch, plus({scores, p.bands, p.template_}));
    return std::max(p.scratch, plus(scores, p.bands));
}

uint64_t zkMemoriaModeloNCCBuffers(int ir, int ic, int tr, int tc, bool real, bool exact_mask) {
    if (!positive(ir, ic, tr, tc)) return 0;
    // As the forms check them: one numerators buffer, or the masked form's
    // three double-precision ones.
    const uint64_t buffer = ocelo::nccPieces(ir, ic, tr, tc, real || exact_mask).buffer;
    return exact_mask ? times(3, buffer) : buffer;
}
