// Fuzzes the reader of TGA files.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readTga, vimbra::io::probeTga(data, size, size))
