// What the frequency-domain operations hold at their peak: the two transform
// buffers (each operand's spectrum, the product written over one of them),
// the result, and for the stacks the image's spectrum kept for the whole
// stack with a kernel buffer per worker.
#include <opencv2/core/utility.hpp>

#include "bridge/memory_budget.h"
#include "freq/freq_memory.h"
#include "freq/spectrum.h"
#include "freq/transform.h"
#include "ocelo/memory.h"

namespace ocelo {

namespace {

uint64_t elementBytes(bool complex) { return complex ? 8 : 4; }

// A window of rows x cols elements, as the result matrix or image holds it.
uint64_t windowBytes(long long rows, long long cols, uint64_t element) {
    return times({side(rows), side(cols), element});
}

}  // namespace

uint64_t convBytes(int ar, int ac, int br, int bc, char mode, bool complex) {
    if (mode == 'v') return convValidBytes(ar, ac, br, bc, complex);
    ConvWindow window;
    if (!modeWindow(mode, ar, ac, br, bc, window) || ar <= 0 || ac <= 0 || br <= 0 || bc <= 0) return 0;
    const uint64_t e = elementBytes(complex);
    const long long rows = static_cast<long long>(ar) + br - 1, cols = static_cast<long long>(ac) + bc - 1;
    const uint64_t buffer = transformBufferBytes(rows, cols, e);
    return plus({windowBytes(window.rows, window.cols, e), times(2, buffer), transformScratchBytes(rows, cols)});
}

uint64_t convValidBytes(int ar, int ac, int br, int bc, bool complex) {
    if (ar < br || ac < bc || br <= 0 || bc <= 0) return 0;
    const uint64_t e = elementBytes(complex);
    return plus({windowBytes(static_cast<long long>(ar) - br + 1, static_cast<long long>(ac) - bc + 1, e),
                 times(2, transformBufferBytes(ar, ac, e)), transformScratchBytes(ar, ac)});
}

uint64_t spomfBytes(int ar, int ac, int br, int bc, char mode, bool images) {
    ConvWindow window;
    if (!modeWindow(mode, ar, ac, br, bc, window) || ar <= 0 || ac <= 0 || br <= 0 || bc <= 0) return 0;
    const long long rows = static_cast<long long>(ar) + br - 1, cols = static_cast<long long>(ac) + bc - 1;
    const uint64_t buffer = transformBufferBytes(rows, cols, 8);
    uint64_t bytes = plus({windowBytes(window.rows, window.cols, 8), times(2, buffer), transformScratchBytes(rows, cols)});
    // The image form converts both operands into matrices of their own first.
    if (images) bytes = plus({bytes, windowBytes(ar, ac, 8), windowBytes(br, bc, 8)});
    return bytes;
}

uint64_t stackBytes(long long transform_rows, long long transform_cols, int planes, long long plane_rows,
                    long long plane_cols) {
    const uint64_t result = times(side(planes), windowBytes(plane_rows, plane_cols, 8));
    if (planes <= 0) return result;
    const uint64_t buffer = transformBufferBytes(transform_rows, transform_cols, 8);
    const uint64_t workers = side(stackWorkers(planes, buffer > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(buffer)));
    // The image's spectrum, and one kernel buffer per worker.
    return plus({result, buffer, times(workers, buffer), transformScratchBytes(transform_rows, transform_cols)});
}

}  // namespace ocelo

uint64_t zkMemoriaConv(int ar, int ac, int br, int bc, char mode, bool complex) {
    return ocelo::convBytes(ar, ac, br, bc, mode, complex);
}

uint64_t zkMemoriaConvV(int ar, int ac, int br, int bc, bool complex) {
    return ocelo::convValidBytes(ar, ac, br, bc, complex);
}

uint64_t zkMemoriaMultConv(int ar, int ac, int planes, int kr, int kc, char mode) {
    if (mode == 'v') return zkMemoriaMultConvV(ar, ac, planes, kr, kc);
    ocelo::ConvWindow window;
    if (!ocelo::modeWindow(mode, ar, ac, kr, kc, window) || ar <= 0 || ac <= 0 || kr <= 0 || kc <= 0) return 0;
    return ocelo::stackBytes(static_cast<long long>(ar) + kr - 1, static_cast<long long>(ac) + kc - 1, planes,
                             window.rows, window.cols);
}

uint64_t zkMemoriaMultConvV(int ar, int ac, int planes, int kr, int kc) {
    if (ar < kr || ac < kc || kr <= 0 || kc <= 0) return 0;
    return ocelo::stackBytes(ar, ac, planes, static_cast<long long>(ar) - kr + 1, static_cast<long long>(ac) - kc + 1);
}

uint64_t zkMemoriaSpomf(int ar, int ac, int br, int bc, char mode) {
    return ocelo::spomfBytes(ar, ac, br, bc, mode, true);
}
