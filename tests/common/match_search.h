// The search for matches that most tests ask for: a template's size, at
// most `top` matches, inside only, signed or by modulus.
#pragma once

#include "ocelo/peaks.h"

namespace testcommon {

inline BUSCA_CASAMENTOS searchFor(int rows, int cols, int top = 5, bool absolute = false) {
    BUSCA_CASAMENTOS search;
    search.template_rows = rows;
    search.template_cols = cols;
    search.top = top;
    search.absolute = absolute;
    return search;
}

}  // namespace testcommon
