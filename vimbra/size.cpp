/*
 * Accepts image dimensions only when neither is negative and their product fits in an int,
 * reporting failures through erro.
 */
#include "vimbra/size.h"

#include <climits>
#include <string>

#include "vimbra/erro.h"

namespace vimbra {

bool checkSize(long long rows, long long cols, const char* kind) {
    // Dividing keeps the product from overflowing; testing cols > 0 first prevents division by
    // zero.
    if (rows < 0 || cols < 0 || (cols > 0 && rows > INT_MAX / cols)) {
        erro(std::string("Erro ") + kind + ": dimensoes invalidas", "");
        return false;
    }
    return true;
}

}  // namespace vimbra
