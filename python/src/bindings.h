// The parts of the module, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

namespace pyocelo {

void bindFreq(pybind11::module_& m);
void bindMatch(pybind11::module_& m);
void bindFeatures(pybind11::module_& m);
void bindPeaks(pybind11::module_& m);
void bindTrack(pybind11::module_& m);
void bindFiles(pybind11::module_& m);
void bindMemory(pybind11::module_& m);
void bindMatcher(pybind11::module_& m);
void bindThreads(pybind11::module_& m);

}  // namespace pyocelo
