// The Python module ocelo._ocelo: the library's operations on NumPy arrays.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "errors.h"

PYBIND11_MODULE(_ocelo, m) {
    m.doc() = "The ocelo image library on NumPy arrays.";

    pyocelo::bindErrors(m);
    pyocelo::bindFreq(m);
    pyocelo::bindMatch(m);
    pyocelo::bindFeatures(m);
    pyocelo::bindPeaks(m);
    pyocelo::bindTrack(m);
    pyocelo::bindFiles(m);
    pyocelo::bindMemory(m);
    pyocelo::bindMatcher(m);
    pyocelo::bindThreads(m);
}
