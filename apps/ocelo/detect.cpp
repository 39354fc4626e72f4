#include "detect.h"

#include <algorithm>
#include <cmath>

namespace cli {

Reach matchReach(int template_rows, int template_cols) {
    return Reach{0, std::max(1, template_rows / 2), std::max(1, template_cols / 2)};
}

std::vector<Match> bestMatches(const IMGFLT& scores, int template_rows, int template_cols, int count) {
    std::vector<Match> matches;
    const float floor = -INFINITY;
    for (const Peak& p : strongestPeaks(scores, count, matchReach(template_rows, template_cols), floor)) {
        matches.push_back(Match{p.row, p.col, p.value, 0});
    }
    return matches;
}

std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, int template_rows, int template_cols,
                               int count) {
    std::vector<Match> matches = bestMatches(best, template_rows, template_cols, count);
    for (Match& m : matches) m.templ = which(m.row, m.col);
    return matches;
}

Reach circleReach(const CircleSearch& search) {
    const int pixels = std::max(2, search.rmin / 2);
    const int cells = std::max(1, pixels / std::max(1, search.step));
    return Reach{cells, cells, cells};
}

CircleFindings findCircles(const IMGGRY& image, const CircleSearch& search, int count) {
    CircleFindings found;
    found.edges = zkCanny(image, search.canny_low, search.canny_high, search.aperture);
    zkHouCir(image, found.edges, found.accumulator, search.aperture, search.rmin, search.rmax, search.step,
             search.spread);
    std::vector<const IMGFLT*> planes;
    for (int k = 0; k < found.accumulator.planes(); ++k) planes.push_back(&found.accumulator(k));
    for (const Peak& p : strongestPeaks(planes, count, circleReach(search), 0.0f)) {
        found.circles.push_back(
            Circle{p.row * search.step, p.col * search.step, search.rmin + p.plane * search.step, p.value});
    }
    return found;
}

}  // namespace cli
