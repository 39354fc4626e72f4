// The pieces that the cross-correlations' memory estimates are made of, for
// the estimates of the prepared templates.
#pragma once

#include <cstdint>

namespace ocelo {

struct NccPieces {
    uint64_t buffer;    // one transform buffer (float, or double for `real`)
    uint64_t scratch;   // the split transform's scratch, all workers
    uint64_t bands;     // the score bands' window tables scored at once
    uint64_t template_; // the template's copies and weights
};

/// The pieces for a Tr x Tc template over an Ir x Ic image (all positive);
/// `real` for the float and masked forms.
NccPieces nccPieces(int ir, int ic, int tr, int tc, bool real);

}  // namespace ocelo
