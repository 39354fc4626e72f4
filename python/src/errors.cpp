#include "errors.h"

#include <sys/stat.h>

#include <opencv2/core.hpp>

#include <cctype>

#include "ocelo.h"

namespace py = pybind11;

namespace pyocelo {

namespace {

// Every report of the library becomes an exception on the thread that made
// it, so the handler keeps no state and serves any number of threads.
void throwReport(const std::string& message, const std::string& detail) { throw Erro(message, detail); }

// OpenCV's own words and the function that refused, without the source
// file and line that what() leads with.
std::string openCvReport(const cv::Exception& e) {
    std::string report = "OpenCV: " + e.err;
    if (!e.func.empty()) report += " in " + e.func;
    return report;
}

const char* const kLimitSetting = "ocelo.set_memory_limit";

// A file that the readers did not take: whether it is a directory, empty,
// or, when its header reads as one of the formats that zkLe reads, an image
// that is damaged or cut short, rather than the report's "not an image".
std::string toldByTheFile(const std::string& name, const std::string& sentence) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return sentence;
    if (S_ISDIR(info.st_mode)) return "a directory, not an image";
    if (S_ISREG(info.st_mode) && info.st_size == 0) return "an empty file, not an image";
    CABECALHO header;
    if (!zkLeCabecalho(name, header)) return sentence;
    std::string format = header.format;
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "a known format (" + format + "), but damaged or cut short";
}

std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The sentence with its first letter in upper case and a full stop, but
// after a file's name (or the system's reason that follows it), where a
// stop would read as part of the name; then the report in parentheses.
std::string englishFirst(const std::string& sentence, bool names_file, const std::string& report) {
    return capitalised(sentence) + (names_file ? "" : ".") + " (" + report + ")";
}

std::string libraryText(const Erro& e) {
    const std::string report = e.detail().empty() ? e.what() : std::string(e.what()) + " " + e.detail();
    const FRASE_ERRO read = zkFraseErro(e.what(), kLimitSetting);
    if (read.file.empty()) return englishFirst(read.sentence, false, report);
    const std::string sentence = read.file_tells ? toldByTheFile(read.file, read.sentence) : read.sentence;
    return englishFirst(sentence + ": " + read.file + (read.reason.empty() ? "" : ": " + read.reason), true, report);
}

std::string openCvText(const cv::Exception& e) {
    const std::string sentence = zkFraseOpenCV(e.err, e.code);
    // "the file cannot be written: NAME" is the one sentence that ends with a file's name.
    const bool names_file = sentence.rfind("the file cannot be written: ", 0) == 0;
    return englishFirst(sentence, names_file, openCvReport(e));
}

// ocelo.Error, which lives as long as the module's own static reference to
// it (to the end of the process).
PyObject* error_type = nullptr;

}  // namespace

void raiseError(const std::string& sentence) {
    PyErr_SetString(error_type, (capitalised(sentence) + ".").c_str());
    throw py::error_already_set();
}

void bindErrors(py::module_& m) {
    // A handler that returns would let a report pass silently past the call;
    // the module's calls need the report as an exception.
    setErroHandler(&throwReport);

    static py::exception<Erro> error(m, "Error", PyExc_RuntimeError);
    error.doc() = "A report of the library (or of OpenCV on its behalf): str() is an English sentence, then "
                  "the report itself in parentheses.";
    error_type = error.ptr();
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Erro& e) {
            error(libraryText(e).c_str());
        } catch (const cv::Exception& e) {
            error(openCvText(e).c_str());
        }
    });
}

}  // namespace pyocelo
