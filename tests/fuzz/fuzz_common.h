// The body that every reader's harness shares: the reader runs on the input
// with an error handler that returns, then a decoded image is converted to
// every image type, and the header probe and the format sniffer run too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/formats.h"
#include "io/pixel_kinds.h"
#include "vimbra/erro.h"

namespace fuzz {

inline void ignoreReport(const std::string&, const std::string&) {}

inline int initialize() {
    setErroHandler(&ignoreReport);
    return 0;
}

inline int runReader(vimbra::io::FormatReader reader, const uint8_t* data, size_t size) {
    vimbra::io::DecodedImage decoded;
    if (vimbra::io::decode(reader, data, size, "fuzz input", decoded)) {
        const int pixels = decoded.grey.total() + decoded.colour.total() + decoded.real.total() +
                           decoded.binary.rows() * decoded.binary.cols();
        if (pixels <= (1 << 20)) {
            vimbra::io::DecodedImage copy = decoded;
            IMGGRY grey;
            vimbra::io::takeInto(copy, grey);
            copy = decoded;
            IMGCOR colour;
            vimbra::io::takeInto(copy, colour);
            copy = decoded;
            IMGBIN binary;
            vimbra::io::takeInto(copy, binary);
            IMGFLT real;
            vimbra::io::takeInto(decoded, real);
        }
    }
    vimbra::io::sniff(data, size, size);
    return 0;
}

}  // namespace fuzz

#define VIMBRA_READER_FUZZER(reader, probe_call)                                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::initialize(); }     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {             \
        (void)(probe_call);                                                               \
        return fuzz::runReader(&reader, data, size);                                     \
    }
