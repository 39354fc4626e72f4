// Fuzzes the reader of level-4 MAT-files.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readMat, vimbra::io::probeMat(data, size))
