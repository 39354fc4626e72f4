// Fuzzes the reader of Windows bitmaps.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readBmp, vimbra::io::probeBmp(data, size))
