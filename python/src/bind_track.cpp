// The tracker's outlier elimination and the median it uses.
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "arrays.h"
#include "bindings.h"

namespace pyocelo {

namespace {

using Points = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Lists and arrays of other dtypes are accepted too: ensure casts what it can to dense, row-major
// float32 and gives a null array otherwise, which ends in the same ValueError as a wrong shape.
// Callers rely on that layout, reading point k at data()[2 * k] and data()[2 * k + 1].
Points points(const py::handle& value, const char* name) {
    const Points array = Points::ensure(value);
    if (!array || array.ndim() != 2 || array.shape(1) != 2) {
        throw py::value_error(std::string("eliminate_outliers: ") + name + " must have the shape (n, 2): x, y");
    }
    return array;
}

py::tuple eliminateOutliers(const py::handle& points0, const py::handle& points1, const py::handle& status,
                            const py::handle& errors, int minimum, double max_error, int min_distance, double rel_tol,
                            double abs_tol) {
    const Points from = points(points0, "points0");
    const Points to = points(points1, "points1");
    const py::ssize_t n = from.shape(0);
    if (to.shape(0) != n) throw py::value_error("eliminate_outliers: points1 must have as many rows as points0");
    // Points are counted in int from here on, so this bound must come before the cast to count.
    if (n > std::numeric_limits<int>::max()) throw py::value_error("eliminate_outliers: too many points");

    // A status of None leaves every point marked as tracked; an array replaces the marks one by
    // one.
    std::vector<char> tracked(static_cast<size_t>(n), 1);
    if (!status.is_none()) {
        const auto flags = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(status);
        if (!flags || flags.ndim() != 1 || flags.shape(0) != n) {
            throw py::value_error("eliminate_outliers: status must have the shape (n,)");
        }
        for (py::ssize_t k = 0; k < n; ++k) tracked[k] = flags.data()[k] ? 1 : 0;
    }
    // An errors argument of None gives every point the error 0.
    std::vector<float> error_values(static_cast<size_t>(n), 0.0f);
    if (!errors.is_none()) {
        const auto values = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(errors);
        if (!values || values.ndim() != 1 || values.shape(0) != n) {
            throw py::value_error("eliminate_outliers: errors must have the shape (n,)");
        }
        for (py::ssize_t k = 0; k < n; ++k) error_values[k] = values.data()[k];
    }

    // The elimination reads only the point arrays; the frames it is built
    // with are as small as OpenCV takes.
    const int count = static_cast<int>(n);
    LK tracker(3, 1, count > 0 ? count : 1, 0);
    // Set apart from the size passed above, which is 1 for empty input, so that an empty call has
    // npts 0.
    tracker.npts = count;
    // Both are returned at the end, so they start at 0 and hold a defined value even if the
    // elimination sets neither.
    tracker.mdx = 0.0;
    tracker.mdy = 0.0;
    for (int k = 0; k < count; ++k) {
        tracker.status[k] = tracked[k];
        tracker.trackerr[k] = error_values[k];
        tracker.pts0[k] = cvPoint2D32f(from.data()[2 * k], from.data()[2 * k + 1]);
        tracker.pts1[k] = cvPoint2D32f(to.data()[2 * k], to.data()[2 * k + 1]);
    }
    {
        // The inputs are already copied into the local tracker, so no Python object is touched
        // while the GIL is released. The scope ends before the result arrays are made, because
        // creating them needs the GIL again.
        py::gil_scoped_release unlocked;
        tracker.EliminaOutliers(minimum, max_error, min_distance, rel_tol, abs_tol);
    }
    // Row k of both arrays describes the same entry, so px, py, dx and dy must have equal lengths:
    // with 5 entries, where and motion are both 5 x 2, positions as int32 and displacements as
    // float32.
    py::array_t<int32_t> where({static_cast<py::ssize_t>(tracker.px.size()), static_cast<py::ssize_t>(2)});
    py::array_t<float> motion({static_cast<py::ssize_t>(tracker.dx.size()), static_cast<py::ssize_t>(2)});
    for (size_t k = 0; k < tracker.px.size(); ++k) {
        where.mutable_data()[2 * k] = tracker.px[k];
        where.mutable_data()[2 * k + 1] = tracker.py[k];
        motion.mutable_data()[2 * k] = tracker.dx[k];
        motion.mutable_data()[2 * k + 1] = tracker.dy[k];
    }
    return py::make_tuple(where, motion, py::make_tuple(tracker.mdx, tracker.mdy));
}

// mediana works on a copy of its own, so whatever it does to the order of its argument, values
// stays as passed.
float median(const std::vector<float>& values) {
    std::vector<float> copy = values;
    return mediana(copy);
}

}  // namespace

// The list conversion for median's vector argument comes from pybind11/stl.h. The arguments of
// _eliminate_outliers have no defaults, so a caller without status or errors must pass None for
// them.
void bindTrack(py::module_& m) {
    m.def("_eliminate_outliers", &eliminateOutliers, py::arg("points0"), py::arg("points1"), py::arg("status"),
          py::arg("errors"), py::arg("minimum"), py::arg("max_error"), py::arg("min_distance"), py::arg("rel_tol"),
          py::arg("abs_tol"));

    m.def("is_outlier", &LK::outlier, py::arg("dx"), py::arg("dy"), py::arg("median_dx"), py::arg("median_dy"),
          py::arg("rel_tol"), py::arg("abs_tol"),
          "The compiled form of ocelo.is_outlier, which documents it.");

    m.def("median", &median, py::arg("values"),
          "The compiled form of ocelo.median, which documents it.");
}

}  // namespace pyocelo
