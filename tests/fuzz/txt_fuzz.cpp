// Fuzzes the reader of the text form.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::readText, vimbra::io::probeText(data, size))
