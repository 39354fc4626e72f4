// The Python module ocelo._ocelo: the library's operations on NumPy arrays.
#include <pybind11/pybind11.h>

#include <opencv2/core.hpp>

#include <string>

#include "bindings.h"
#include "vimbra/erro.h"

namespace py = pybind11;

namespace {

// Every report of the library becomes an exception on the thread that made
// it, so the handler keeps no state and serves any number of threads.
void throwReport(const std::string& message, const std::string& detail) { throw Erro(message, detail); }

// OpenCV's own words and the function that refused, without the source
// file and line that what() leads with.
std::string openCvMessage(const cv::Exception& e) {
    std::string message = "OpenCV: " + e.err;
    if (!e.func.empty()) message += " in " + e.func;
    return message;
}

}  // namespace

PYBIND11_MODULE(_ocelo, m) {
    m.doc() = "The ocelo image library on NumPy arrays.";

    // A handler that returns would let a report pass silently past the call;
    // the module's calls need the report as an exception.
    setErroHandler(&throwReport);

    static py::exception<Erro> error(m, "Error", PyExc_RuntimeError);
    error.doc() = "A report of the library (or of OpenCV on its behalf); str() is its message.";
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Erro& e) {
            error(e.what());
        } catch (const cv::Exception& e) {
            error(openCvMessage(e).c_str());
        }
    });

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
