// Fuzzes the readers of Netpbm files (P1 to P6): the scaling one and the
// one that keeps the samples of maxvals above 255.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::initialize(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)vimbra::io::probeNetpbm(data, size);
    fuzz::runReader(&vimbra::io::readNetpbmSamples, data, size);
    return fuzz::runReader(&vimbra::io::readNetpbm, data, size);
}
