// Fuzzes the reader of JPEG files.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readJpeg, vimbra::io::probeJpeg(data, size))
