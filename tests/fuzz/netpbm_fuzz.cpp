// Fuzzes the reader of Netpbm files (P1 to P6).
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readNetpbm, vimbra::io::probeNetpbm(data, size))
