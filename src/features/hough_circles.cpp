// Hough votes for circles over a range of radii, along each edge pixel's
// gradient direction.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ocelo/features.h"

namespace {

// Callers compare cells with fixed thresholds tuned to this weight.
constexpr float kVoteWeight = 2.0f;

bool validArguments(const IMGGRY& image, const IMGBIN& mask, int rmin, int rmax, int step) {
    return step >= 1 && rmax >= rmin && mask.rows() >= image.rows() && mask.cols() >= image.cols();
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

// Every plane's vote of the edge pixel (i, j) with unit gradient u. round()
// takes halves away from zero.
void votePixel(I3DFLT& accumulator, int i, int j, std::complex<float> u, int rmin, int step, int spread) {
    const double ux = u.real();
    const double uy = u.imag();
    for (int k = 0; k < accumulator.planes(); ++k) {
        const double r = static_cast<double>(rmin) + static_cast<double>(step) * k;
        const double y = std::round((i - r * uy) / step);
        const double x = std::round((j + r * ux) / step);
        vote(accumulator(k), static_cast<long long>(y), static_cast<long long>(x), spread);
    }
}

}  // namespace

void zkHouCir(IMGGRY image, IMGBIN mask, I3DFLT& accumulator, int aperture, int rmin, int rmax, int step,
              int spread) {
    if (!validArguments(image, mask, rmin, rmax, step)) {
        erro("Erro zkHouCir: argumentos invalidos", "");
        return;
    }
    const IMGCPX unit = versor(zkGradiente(image, aperture));
    const long long planes = (static_cast<long long>(rmax) - rmin + 1) / step;
    // Planes of a new size come zeroed from resize; only planes that keep
    // their size (and content) need clearing.
    bool planes_kept = false;
    for (int k = 0; k < accumulator.planes(); ++k) {
        planes_kept |= accumulator(k).rows() == image.rows() / step && accumulator(k).cols() == image.cols() / step;
    }
    accumulator.resize(static_cast<int>(planes), image.rows() / step, image.cols() / step);
    if (planes_kept) accumulator.fill(0.0f);
    if (accumulator.planes() == 0) return;

    // Whole words of the mask are tested before any pixel's arithmetic.
    for (int i = 0; i < image.rows(); ++i) {
        const uint32_t* words = mask.row(i);
        const std::complex<float>* directions = unit.row(i);
        for (int first = 0; first < image.cols(); first += 32) {
            const uint32_t word = words[first / 32];
            if (word == 0) continue;
            const int last = std::min(first + 32, image.cols());
            for (int j = first; j < last; ++j) {
                if (word & IMGBIN::mask(j)) votePixel(accumulator, i, j, directions[j], rmin, step, spread);
            }
        }
    }
}
