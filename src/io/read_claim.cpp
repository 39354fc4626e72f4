/*
 * Picks a float read's reader by suffix and refuses reads whose header claims too much memory.
 */
#include "read_claim.h"

#include "bridge/memory_budget.h"
#include "vimbra/io.h"

namespace ocelo {

bool isLibraryFloatSuffix(const std::string& name) {
    const std::string key = sufixo(name).substr(0, 3);
    return key == "img" || key == "txt" || key == "mat";
}

bool readClaimFits(const std::string& name, char target, const char* operation, CABECALHO& header, bool& known) {
    known = zkLeCabecalho(name, header);
    // True even though `header` was not read, so callers must test `known` first.
    if (!known) return true;
    const std::string claim = std::to_string(header.rows) + " x " + std::to_string(header.cols) + " " +
                              header.format + ": " + name;
    // The estimate is the read's peak, decoder buffers and conversions included.
    return withinBudget(operation, zkMemoriaLe(header, target), claim);
}

}  // namespace ocelo
