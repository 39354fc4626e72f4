/*
 * Turns score maps into ranked template matches, and images into ranked circles. Both searches
 * hand strongestPeaks their maps, a floor and a rule for how close two peaks may lie, then
 * translate the returned peaks into scene positions. Template scores are first copied into a
 * ranking map, so that moduli and excluded borders steer the choice while the reported score stays
 * the original one. Circles come from accumulators built over one shared edge image, with bright
 * and dark discs ranked together.
 */
#include "detect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace cli {

// Half a template side each way, but at least 1 so that a tiny template still has a neighbourhood:
// 32 x 40 gives 0 planes, 16 rows and 20 columns.
Reach matchReach(int template_rows, int template_cols) {
    return Reach{0, std::max(1, template_rows / 2), std::max(1, template_cols / 2)};
}

std::vector<Match> bestMatches(const IMGFLT& scores, int template_rows, int template_cols, int count) {
    MatchSearch search;
    search.template_rows = template_rows;
    search.template_cols = template_cols;
    search.count = count;
    search.border = true;
    return bestMatches(scores, search);
}

// `which` is read at the positions found in `best`, so the two maps must have the same size.
std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, int template_rows, int template_cols,
                               int count) {
    std::vector<Match> matches = bestMatches(best, template_rows, template_cols, count);
    for (Match& m : matches) m.templ = which(m.row, m.col);
    return matches;
}

// A 32-row template has its anchor at row 15, so in a 480-row scene it fits for rows 15 ... 463:
// its top then runs from 0 to 448.
bool inside(int row, int col, int rows, int cols, const MatchSearch& search) {
    const int top = row - anchor(search.template_rows), left = col - anchor(search.template_cols);
    return top >= 0 && left >= 0 && top + search.template_rows <= rows && left + search.template_cols <= cols;
}

std::vector<Match> bestMatches(const IMGFLT& scores, const MatchSearch& search) {
    // The ranking map: moduli with `absolute`, undefined where not looked at.
    IMGFLT rank(scores.rows(), scores.cols());
    for (int i = 0; i < scores.rows(); ++i) {
        for (int j = 0; j < scores.cols(); ++j) {
            const float v = scores(i, j);
            const bool wanted = search.border || inside(i, j, scores.rows(), scores.cols(), search);
            rank(i, j) = wanted ? (search.absolute ? std::fabs(v) : v) : std::numeric_limits<float>::quiet_NaN();
        }
    }
    // strongestPeaks keeps values above its floor; scores equal to
    // min_score are kept too.
    const float floor = std::nextafter(search.min_score, -INFINITY);
    std::vector<Match> matches;
    for (const Peak& p : strongestPeaks(rank, search.count, matchReach(search.template_rows, search.template_cols),
                                        floor)) {
        // The score comes from the original map, not from `rank`, so it keeps its sign under
        // `absolute`.
        matches.push_back(Match{p.row, p.col, scores(p.row, p.col), 0});
    }
    return matches;
}

std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, const MatchSearch& search) {
    std::vector<Match> matches = bestMatches(best, search);
    for (Match& m : matches) m.templ = which(m.row, m.col);
    return matches;
}

void signAbsoluteScores(const IMGGRY& scene, const I3DGRY& templates, bool mask, std::vector<Match>& matches) {
    // One template's signed scores at a time: each map is as large as the
    // scene.
    std::set<int> used;
    // The set holds each template index once, so ten matches of two templates cost two
    // correlations, not ten.
    for (const Match& m : matches) used.insert(m.templ);
    for (int t : used) {
        const IMGFLT signed_scores = zkNCC(scene, templates(t), mask);
        for (Match& m : matches) {
            if (m.templ == t && signed_scores(m.row, m.col) < 0) m.score = -std::fabs(m.score);
        }
    }
}

bool hasScore(const IMGFLT& scores) {
    for (int k = 0; k < scores.total(); ++k) {
        if (std::isfinite(scores.data()[k])) return true;
    }
    return false;
}

// The reach is chosen in pixels, then divided by the step because accumulator cells lie `step`
// pixels apart: rmin 16 with step 2 gives 8 pixels, so 4 cells in radius, row and column.
Reach circleReach(const CircleSearch& search) {
    const int pixels = std::max(2, search.rmin / 2);
    const int cells = std::max(1, pixels / std::max(1, search.step));
    return Reach{cells, cells, cells};
}

int largestRadius(int rows, int cols) { return std::max(rows, cols) / 2; }

namespace {

// Reverses every grey difference, so that a dark disc becomes a bright one and the same voting
// call can find it.
IMGGRY negative(const IMGGRY& image) {
    IMGGRY result(image.rows(), image.cols());
    for (int k = 0; k < image.total(); ++k) result.data()[k] = static_cast<uint8_t>(255 - image.data()[k]);
    return result;
}

}  // namespace

IMGBIN circleEdges(const IMGGRY& image, const CircleSearch& search) {
    return zkCanny(image, search.canny_low, search.canny_high, search.aperture);
}

CircleFindings findCircles(const IMGGRY& image, const CircleSearch& search, int count) {
    return findCircles(image, circleEdges(image, search), search, count);
}

CircleFindings findCircles(const IMGGRY& image, IMGBIN edges, const CircleSearch& search, int count) {
    CircleFindings found;
    // Canny's edges do not change when the image is negated.
    found.edges = std::move(edges);
    const bool bright = search.polarity != Polarity::Dark;
    const bool dark = search.polarity != Polarity::Bright;
    if (bright) {
        zkHouCir(image, found.edges, found.accumulator, search.aperture, search.rmin, search.rmax, search.step,
                 search.spread);
    }
    if (dark) {
        zkHouCir(negative(image), found.edges, found.dark_accumulator, search.aperture, search.rmin, search.rmax,
                 search.step, search.spread);
    }
    // Bright planes first, then dark ones: a peak's plane tells both its
    // radius and its kind.
    std::vector<const IMGFLT*> planes;
    for (int k = 0; k < found.accumulator.planes(); ++k) planes.push_back(&found.accumulator(k));
    // Splits the joint plane numbering again: with rmin 16, step 2 and 15 bright planes, plane 18
    // is dark plane 3, so radius 22.
    const int bright_planes = static_cast<int>(planes.size());
    for (int k = 0; k < found.dark_accumulator.planes(); ++k) planes.push_back(&found.dark_accumulator(k));

    auto circleOf = [&](const Peak& p) {
        const bool is_dark = p.plane >= bright_planes;
        const int plane = is_dark ? p.plane - bright_planes : p.plane;
        return Circle{p.row * search.step, p.col * search.step, search.rmin + plane * search.step, p.value, is_dark};
    };
    const Reach reach = circleReach(search);
    const Suppresses suppresses = [&](const Peak& kept, const Peak& candidate) {
        const Circle a = circleOf(kept), b = circleOf(candidate);
        const int step = std::max(1, search.step);
        const bool near = std::abs(a.radius - b.radius) / step <= reach.planes &&
                          std::abs(a.row - b.row) / step <= reach.rows && std::abs(a.col - b.col) / step <= reach.cols;
        if (near) return true;
        // Without `nested`, a candidate centred inside or on the kept circle is dropped too,
        // whatever its own radius or kind.
        return !search.nested && std::hypot(a.row - b.row, a.col - b.col) <= a.radius;
    };
    // One float below min_votes lets votes equal to it through; the bound of 0 keeps cells without
    // votes out even when min_votes is 0.
    const float floor = std::max(0.0f, std::nextafter(search.min_votes, -INFINITY));
    for (const Peak& p : strongestPeaks(planes, count, suppresses, floor)) found.circles.push_back(circleOf(p));
    return found;
}

}  // namespace cli
