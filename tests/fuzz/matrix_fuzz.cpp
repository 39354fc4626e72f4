// Fuzzes the command's text-matrix reader and its test for what looks like
// a matrix. A matrix read must hold what it says: printed back with every
// float exact and read again, it gives the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "args.h"
#include "matrix_text.h"

namespace {

IMGFLT readAll(const std::string& bytes) {
    std::istringstream in(bytes);
    return cli::readMatrixText(in, "fuzz input");
}

std::string printed(const IMGFLT& m) {
    std::string text;
    char number[32];
    for (int i = 0; i < m.rows(); ++i) {
        for (int j = 0; j < m.cols(); ++j) {
            std::snprintf(number, sizeof number, j ? " %.9g" : "%.9g", static_cast<double>(m(i, j)));
            text += number;
        }
        text += '\n';
    }
    return text;
}

bool sameValue(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream probe(bytes);
    cli::looksLikeMatrixText(probe);
    IMGFLT m;
    try {
        m = readAll(bytes);
    } catch (const cli::Failure&) {
        return 0;
    }
    if (m.rows() <= 0 || m.cols() <= 0) __builtin_trap();
    const IMGFLT again = readAll(printed(m));
    if (again.rows() != m.rows() || again.cols() != m.cols()) __builtin_trap();
    for (int k = 0; k < m.total(); ++k) {
        if (!sameValue(again.data()[k], m.data()[k])) __builtin_trap();
    }
    return 0;
}
