// Fuzzes the reader of the library's binary form.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readNative, vimbra::io::probeNative(data, size))
