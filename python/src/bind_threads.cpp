// The library's thread count: ocelo.set_num_threads and
// ocelo.get_num_threads over OpenCV's own setting, which governs the pool
// that every parallel part of the library runs on (cv::parallel_for_).
#include <opencv2/core/utility.hpp>

#include <atomic>
#include <mutex>
#include <string>

#include "bindings.h"

namespace pyocelo {

namespace py = pybind11;

namespace {

// More than any machine this runs on has cores; a mistyped count past it
// would start that many threads.
constexpr int kMostThreads = 1024;

// One change of the count at a time: OpenCV tears its pool down and builds
// it anew on every change.
std::mutex count_change;

// The count last chosen through set_num_threads, 0 for none (OpenCV's
// default): the Dask functions keep to it on a worker instead of the
// worker's own count, and come back to it after a call that asked for
// another count.
std::atomic<int> chosen{0};

int requiredCount(const py::object& n, const char* function) {
    if (!py::isinstance<py::int_>(n) || py::isinstance<py::bool_>(n)) {
        throw py::type_error(std::string(function) + ": n must be an int or None, not " +
                             py::str(py::type::of(n).attr("__name__")).cast<std::string>());
    }
    const py::int_ value = n.cast<py::int_>();
    if (value.cast<py::object>() < py::int_(1) || value.cast<py::object>() > py::int_(kMostThreads)) {
        throw py::value_error(std::string(function) + ": n must lie in 1 ... " + std::to_string(kMostThreads) +
                              ", not " + py::str(n).cast<std::string>());
    }
    return value.cast<int>();
}

// OpenCV's count changed without the GIL, so that a thread finishing its
// parallel work can take the GIL back meanwhile; a negative count is
// OpenCV's default.
void changeCount(int count) {
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> one_at_a_time(count_change);
    if (count < 0 || cv::getNumThreads() != count) cv::setNumThreads(count);
}

void setNumThreads(const py::object& n) {
    if (n.is_none()) {
        changeCount(-1);
        chosen = 0;
        return;
    }
    const int count = requiredCount(n, "set_num_threads");
    changeCount(count);
    chosen = count;
}

// A count for the work of this process that is not the user's own choice
// (the Dask functions' worker count): changed only when it differs, and
// without marking the count as chosen.
void useThreads(const py::object& n) { changeCount(requiredCount(n, "_use_threads")); }

}  // namespace

void bindThreads(py::module_& m) {
    m.attr("_MOST_THREADS") = kMostThreads;

    m.def("set_num_threads", &setNumThreads, py::arg("n") = py::none(),
          "The compiled form of ocelo.set_num_threads, which documents it.");

    m.def("get_num_threads", [] { return cv::getNumThreads(); },
          "The compiled form of ocelo.get_num_threads, which documents it.");

    m.def("_chosen_threads", [] { return chosen.load(); },
          "The count last set through set_num_threads, 0 when none is (or after set_num_threads(None)).");
    m.def("_use_threads", &useThreads, py::arg("n"),
          "Sets the count (1 ... 1024) when it differs, without making it the user's choice.");
}

}  // namespace pyocelo
