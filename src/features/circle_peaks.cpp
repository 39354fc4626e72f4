// Circles as the strongest cells of the circle transform's accumulators:
// Canny's edges vote along the gradient of the image for bright discs and
// of its negative for dark ones, and weaker circles near or inside stronger
// ones are dropped.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bridge/memory_budget.h"
#include "features/hough_edges.h"
#include "match/strongest_cells.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"
#include "ocelo/peaks.h"

namespace {

bool validSearch(const BUSCA_CIRCULOS& busca) {
    return busca.rmin >= 1 && busca.step >= 1 && busca.rmax >= busca.rmin &&
           (static_cast<long long>(busca.rmax) - busca.rmin) / busca.step + 1 <= INT_MAX && busca.top >= 1 &&
           !std::isnan(busca.min_votes);
}

bool wantsBright(const BUSCA_CIRCULOS& busca) { return busca.polarity != POLARIDADE::dark; }
bool wantsDark(const BUSCA_CIRCULOS& busca) { return busca.polarity != POLARIDADE::bright; }

IMGGRY negative(const IMGGRY& image) {
    IMGGRY result(image.rows(), image.cols());
    const size_t n = static_cast<size_t>(image.rows()) * static_cast<size_t>(image.cols());
    for (size_t k = 0; k < n; ++k) result.data()[k] = static_cast<uint8_t>(255 - image.data()[k]);
    return result;
}

// Near duplicates lie within max(2, rmin / 2) pixels, in cells and planes
// (at least one).
int duplicateReach(const BUSCA_CIRCULOS& busca) { return std::max(1, std::max(2, busca.rmin / 2) / busca.step); }

bool drops(const CIRCULO& kept, const CIRCULO& candidate, const BUSCA_CIRCULOS& busca) {
    const int reach = duplicateReach(busca);
    const bool near = std::abs(kept.radius - candidate.radius) / busca.step <= reach &&
                      std::abs(kept.row - candidate.row) / busca.step <= reach &&
                      std::abs(kept.col - candidate.col) / busca.step <= reach;
    if (near) return true;
    return !busca.nested && std::hypot(kept.row - candidate.row, kept.col - candidate.col) <= kept.radius;
}

std::vector<CIRCULO> findCircles(const IMGGRY& image, const IMGBIN& edges, const BUSCA_CIRCULOS& busca) {
    I3DFLT bright, dark;
    if (wantsBright(busca)) {
        zkHouCir(image, edges, bright, busca.aperture, busca.rmin, busca.rmax, busca.step, busca.spread);
    }
    // Canny's edges do not change when the image is negated.
    if (wantsDark(busca)) {
        zkHouCir(negative(image), edges, dark, busca.aperture, busca.rmin, busca.rmax, busca.step, busca.spread);
    }
    // Bright planes first, then dark ones: a cell's plane tells both its
    // radius and its kind, and equal votes go bright first.
    ocelo::CellPlanes source;
    for (int k = 0; k < bright.planes(); ++k) source.planes.push_back(bright(k).data());
    const int bright_planes = bright.planes();
    for (int k = 0; k < dark.planes(); ++k) source.planes.push_back(dark(k).data());
    const I3DFLT& any = bright.planes() > 0 ? bright : dark;
    source.rows = source.row1 = any.rows();
    source.cols = source.col1 = any.cols();
    // At least one vote, and at least min_votes.
    source.floor = std::max(0.0f, std::nextafter(busca.min_votes, -INFINITY));

    std::vector<CIRCULO> circles;
    const uint64_t plane_cells = static_cast<uint64_t>(source.rows) * static_cast<uint64_t>(source.cols);
    ocelo::strongestCells(source, busca.top, [&](const ocelo::Cell& cell) {
        const int plane = static_cast<int>(cell.index / plane_cells);
        const uint64_t within = cell.index % plane_cells;
        const bool is_dark = plane >= bright_planes;
        const CIRCULO candidate{static_cast<int>(within / static_cast<uint64_t>(source.cols)) * busca.step,
                                static_cast<int>(within % static_cast<uint64_t>(source.cols)) * busca.step,
                                busca.rmin + (is_dark ? plane - bright_planes : plane) * busca.step, cell.value,
                                is_dark};
        if (std::any_of(circles.begin(), circles.end(),
                        [&](const CIRCULO& kept) { return drops(kept, candidate, busca); }))
            return false;
        circles.push_back(candidate);
        return true;
    });
    return circles;
}

}  // namespace

uint64_t zkMemoriaCirculos(int rows, int cols, const BUSCA_CIRCULOS& busca, int64_t edge_pixels) {
    if (rows <= 0 || cols <= 0 || !validSearch(busca)) return 0;
    const uint64_t pixels = ocelo::times(static_cast<uint64_t>(rows), static_cast<uint64_t>(cols));
    const uint64_t planes = static_cast<uint64_t>((static_cast<long long>(busca.rmax) - busca.rmin) / busca.step + 1);
    const uint64_t cells = ocelo::times({planes, static_cast<uint64_t>(rows / busca.step),
                                         static_cast<uint64_t>(cols / busca.step)});
    const uint64_t accumulators = wantsBright(busca) && wantsDark(busca) ? 2 : 1;
    // Each transform holds its copy of the image (or the negative made for
    // it) and of the edges beside its own need, the accumulator it fills
    // included; the accumulators made before it stay.
    const uint64_t edges = ocelo::times({static_cast<uint64_t>(rows), static_cast<uint64_t>((cols + 31) / 32), 4});
    const uint64_t transform =
        ocelo::plus({pixels, edges, zkMemoriaHouCir(rows, cols, busca.rmin, busca.rmax, busca.step, edge_pixels)});
    const uint64_t accumulator = ocelo::times(cells, 4);
    const uint64_t all_cells = ocelo::times(cells, accumulators);
    const uint64_t search =
        ocelo::plus(ocelo::strongestCellsBytes(all_cells),
                    ocelo::times(std::min<uint64_t>(static_cast<uint64_t>(busca.top), all_cells), 2 * sizeof(CIRCULO)));
    return std::max(ocelo::plus(ocelo::times(accumulators - 1, accumulator), transform),
                    ocelo::plus(ocelo::times(accumulators, accumulator), search));
}

std::vector<CIRCULO> zkCirculos(const IMGGRY& image, const IMGBIN& edges, const BUSCA_CIRCULOS& busca) {
    if (!validSearch(busca)) {
        erro("Erro zkCirculos: argumentos invalidos", "");
        return {};
    }
    const int64_t voters = ocelo::votingPixels(edges, image.rows(), image.cols());
    if (!ocelo::withinBudget("zkCirculos", zkMemoriaCirculos(image.rows(), image.cols(), busca, voters))) return {};
    return findCircles(image, edges, busca);
}

std::vector<CIRCULO> zkCirculos(const IMGGRY& image, const BUSCA_CIRCULOS& busca) {
    if (!validSearch(busca)) {
        erro("Erro zkCirculos: argumentos invalidos", "");
        return {};
    }
    const IMGBIN edges = zkCanny(image, busca.canny_low, busca.canny_high, busca.aperture);
    if (edges.rows() != image.rows() || edges.cols() != image.cols()) return {};  // Canny's report returned
    const int64_t voters = ocelo::votingPixels(edges, image.rows(), image.cols());
    const uint64_t held = ocelo::times({static_cast<uint64_t>(edges.rows()),
                                        static_cast<uint64_t>(edges.words()), 4});
    if (!ocelo::withinBudget("zkCirculos",
                             ocelo::plus(held, zkMemoriaCirculos(image.rows(), image.cols(), busca, voters))))
        return {};
    return findCircles(image, edges, busca);
}
