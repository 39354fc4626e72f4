// Fuzzes the header reader behind zkLeCabecalho, and what a read's estimate
// makes of any claim it gives.
#include <cstddef>
#include <cstdint>

#include "io/header_claim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ocelo::HeaderBytes in(data, size);
    CABECALHO header;
    if (ocelo::readHeaderClaim(in, header)) {
        for (char target : {'g', 'c', 'b', 'f', '0', '1'}) (void)zkMemoriaLe(header, target);
    }
    return 0;
}
