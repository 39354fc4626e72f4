// Fuzzes the reader of the text form.
#include "fuzz_common.h"

VIMBRA_READER_FUZZER(vimbra::io::decodeText, vimbra::io::probeText(data, size))
