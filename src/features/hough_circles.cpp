// Hough votes for circles over a range of radii, along each edge pixel's
// gradient direction. The planes are shared out among OpenCV's workers: each
// worker clears its own planes and casts every edge pixel's votes into them,
// so no cell is written by two workers, and every cell sees its votes in the
// order of a serial scan whatever the thread count.
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "bridge/memory_budget.h"
#include "bridge/pool.h"
#include "features/hough_edges.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

namespace {

using ocelo::EdgePixel;

// Callers compare cells with fixed thresholds tuned to this weight.
constexpr float kVoteWeight = 2.0f;

// One plane per radius rmin, rmin + step, ..., up to and including rmax.
long long planeCount(int rmin, int rmax, int step) {
    return (static_cast<long long>(rmax) - rmin) / step + 1;
}

// A radius below 1 would vote at the pixel itself or on the darker side of
// the edge, for circles that cannot exist.
bool validArguments(const IMGGRY& image, const IMGBIN& mask, int rmin, int rmax, int step) {
    return rmin >= 1 && step >= 1 && rmax >= rmin && planeCount(rmin, rmax, step) <= INT_MAX &&
           mask.rows() >= image.rows() && mask.cols() >= image.cols();
}

// Gives the accumulator `planes` planes of rows x cols without clearing
// them (the workers do): planes that have that size keep their memory, the
// others get new memory that nothing touches yet.
void shapeAccumulator(I3DFLT& accumulator, int planes, int rows, int cols) {
    std::vector<IMGFLT> shaped(static_cast<size_t>(planes));
    for (int k = 0; k < planes; ++k) {
        if (k < accumulator.planes()) shaped[k] = std::move(accumulator(k));
        shaped[k].resizeUninitialised(rows, cols);
    }
    accumulator.resize(planes, 0, 0);
    for (int k = 0; k < planes; ++k) accumulator(k) = std::move(shaped[k]);
    // Every plane has the size already: this sets the stack's own size.
    accumulator.resize(planes, rows, cols);
}

// Adds the weight to the (2 spread + 1)^2 cells around (y, x) that lie in
// the plane; the square is clipped once rather than testing every cell.
void vote(IMGFLT& plane, long long y, long long x, int spread) {
    const long long top = std::max(y - spread, 0LL);
    const long long bottom = std::min(y + spread, static_cast<long long>(plane.rows()) - 1);
    const long long left = std::max(x - spread, 0LL);
    const long long right = std::min(x + spread, static_cast<long long>(plane.cols()) - 1);
    for (long long a = top; a <= bottom; ++a) {
        float* cells = plane.row(static_cast<int>(a));
        for (long long b = left; b <= right; ++b) cells[b] += kVoteWeight;
    }
}

// Clears plane k, of radius rmin + step k, and casts every edge pixel's vote
// into it. round() takes halves away from zero.
void fillPlane(IMGFLT& plane, int k, const std::vector<EdgePixel>& edges, int rmin, int step, int spread) {
    plane.fill(0.0f);
    const double r = static_cast<double>(rmin) + static_cast<double>(step) * k;
    for (const EdgePixel& e : edges) {
        const double ux = e.unit.real();
        const double uy = e.unit.imag();
        const double y = std::round((e.row - r * uy) / step);
        const double x = std::round((e.col + r * ux) / step);
        vote(plane, static_cast<long long>(y), static_cast<long long>(x), spread);
    }
}

}  // namespace

void zkHouCir(IMGGRY image, IMGBIN mask, I3DFLT& accumulator, int aperture, int rmin, int rmax, int step,
              int spread) {
    if (!validArguments(image, mask, rmin, rmax, step)) {
        erro("Erro zkHouCir: argumentos invalidos", "");
        return;
    }
    if (!ocelo::withinBudget("zkHouCir", zkMemoriaHouCir(image.rows(), image.cols(), rmin, rmax, step,
                                                         ocelo::votingPixels(mask, image.rows(), image.cols()))))
        return;
    // The gradient comes first: an aperture that OpenCV refuses leaves the
    // accumulator as it was.
    const std::vector<EdgePixel> edges = ocelo::edgePixels(image, mask, aperture);
    const int planes = static_cast<int>(planeCount(rmin, rmax, step));
    shapeAccumulator(accumulator, planes, image.rows() / step, image.cols() / step);

    std::vector<IMGFLT*> plane(static_cast<size_t>(planes));
    for (int k = 0; k < planes; ++k) plane[k] = &accumulator(k);
    ocelo::parallelFor(cv::Range(0, planes), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) fillPlane(*plane[k], k, edges, rmin, step, spread);
    });
}
