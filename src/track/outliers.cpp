// Keeping the points that were tracked well, moved, and agree with the
// median motion.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ocelo/track.h"

namespace {

// Nearest integer, halves to even, whatever the floating-point rounding mode.
double roundHalfEven(double v) {
    const double below = std::floor(v);
    const double fraction = v - below;
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// The median of a copy, so that the lists keep their order.
double medianOf(const std::vector<float>& values) {
    std::vector<float> copy = values;
    return mediana(copy);
}

}  // namespace

bool LK::outlier(float dx, float dy, double mdx, double mdy, double rel, double abs) {
    return std::fabs(dx - mdx) > abs + rel * std::fabs(mdx) || std::fabs(dy - mdy) > abs + rel * std::fabs(mdy);
}

void LK::EliminaOutliers(int minimum, double maxerr, int mindist, double rel, double abs) {
    px.clear();
    py.clear();
    dx.clear();
    dy.clear();
    if (npts < minimum) return;

    const int count = std::min(npts, maxpts);
    for (int i = 0; i < count; ++i) {
        if (status[i] == 0 || trackerr[i] > maxerr) continue;
        const double x0 = roundHalfEven(pts0[i].x);
        const double y0 = roundHalfEven(pts0[i].y);
        const double x1 = roundHalfEven(pts1[i].x);
        const double y1 = roundHalfEven(pts1[i].y);
        if (std::fabs(x0 - x1) + std::fabs(y0 - y1) <= mindist) continue;
        px.push_back(static_cast<int>(x0));
        py.push_back(static_cast<int>(y0));
        dx.push_back(pts1[i].x - pts0[i].x);
        dy.push_back(pts1[i].y - pts0[i].y);
    }

    mdx = medianOf(dx);
    mdy = medianOf(dy);

    // Removing an entry and testing the same index again keeps the others in
    // order; compacting in one pass gives the same lists without the shifts.
    size_t kept = 0;
    for (size_t j = 0; j < px.size(); ++j) {
        if (outlier(dx[j], dy[j], mdx, mdy, rel, abs)) continue;
        px[kept] = px[j];
        py[kept] = py[j];
        dx[kept] = dx[j];
        dy[kept] = dy[j];
        ++kept;
    }
    px.resize(kept);
    py.resize(kept);
    dx.resize(kept);
    dy.resize(kept);

    if (static_cast<long long>(kept) < minimum) {
        px.clear();
        py.clear();
        dx.clear();
        dy.clear();
    }
}
