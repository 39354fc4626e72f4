// Fuzzes the reader of the library's binary form.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::decodeNative, vimbra::io::probeNative(data, size))
