// Fuzzes the command's format sniffing: any bytes give a format or none,
// told from the first 64 bytes alone (all the command reads of a file), and
// a suffix for it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* format = cli::formatOfBytes(data, size);
    // A copy of exactly the head's size, so that a read past it is found.
    const std::vector<unsigned char> head(data, data + (size < 64 ? size : 64));
    if (cli::formatOfBytes(head.data(), head.size()) != format) __builtin_trap();
    const char* suffix = cli::suffixOfFormat(format);
    if (!suffix || std::strlen(suffix) < 3) __builtin_trap();
    return 0;
}
