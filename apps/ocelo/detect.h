// The searches that the subcommands and the demo share: the best template
// positions in a score map, and circles through Canny edges, the circle
// transform and its peaks. They print nothing and end nothing: failures
// are the library's reports (Erro) and the results come back.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "ocelo.h"
#include "peaks.h"

namespace cli {

/// The template pixel that a score-map position stands under: row
/// (Tr - 1) / 2, column (Tc - 1) / 2.
inline int anchor(int side) { return (side - 1) / 2; }

struct Match {
    int row;
    int col;
    float score;  // signed
    int templ;    // plane of the stack; 0 for a single template
};

/// Two matches are duplicates when they lie within half a template's rows
/// and columns of each other.
Reach matchReach(int template_rows, int template_cols);

/// The `count` best positions of a score map, best first (every position,
/// border ones included, ranked by the signed score).
std::vector<Match> bestMatches(const IMGFLT& scores, int template_rows, int template_cols, int count);

/// The same for zkMultNCC's best scores, with the template of each.
std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, int template_rows, int template_cols,
                               int count);

/// What a search for matches keeps.
struct MatchSearch {
    int template_rows = 1;
    int template_cols = 1;
    int count = 5;
    bool absolute = false;  // rank by |score|
    bool border = false;    // also positions where the template reaches past the image
    float min_score = -INFINITY;  // keep scores (moduli with `absolute`) of at least this
};

/// Whether a position lies where the template is wholly inside an image of
/// `rows` x `cols`.
bool inside(int row, int col, int rows, int cols, const MatchSearch& search);

/// The best positions of a score map by `search`, best first.
std::vector<Match> bestMatches(const IMGFLT& scores, const MatchSearch& search);
std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, const MatchSearch& search);

/// Gives each match of zkMultNCC's absolute scores the sign of its own
/// template's score there (the best modulus came from that template).
void signAbsoluteScores(const IMGGRY& scene, const I3DGRY& templates, bool mask, std::vector<Match>& matches);

/// Whether any score is defined (a template without contrast has none).
bool hasScore(const IMGFLT& scores);

/// Which circles: bright discs on a darker ground, dark ones on a brighter
/// ground, or both.
enum class Polarity { Bright, Dark, Both };

struct CircleSearch {
    int rmin = 0;
    int rmax = 0;
    int step = 1;
    int spread = 1;
    double canny_low = 50;
    double canny_high = 150;
    int aperture = 3;  // for Canny and for the transform's gradient
    Polarity polarity = Polarity::Bright;
    bool nested = false;     // keep circles whose centres lie inside stronger ones
    float min_votes = 0.0f;  // keep circles of at least this many votes (and at least one)
};

struct Circle {
    int row;
    int col;
    int radius;
    float votes;
    bool dark = false;  // found as a dark disc
};

/// Circles are near duplicates when centre and radius both lie within
/// max(2, rmin / 2) pixels (in accumulator cells and planes, at least one).
Reach circleReach(const CircleSearch& search);

/// The largest radius looked for in an image of rows x cols: half its
/// larger side. A circle wider than both sides cannot lie in the image.
int largestRadius(int rows, int cols);

struct CircleFindings {
    IMGBIN edges;
    I3DFLT accumulator;       // bright discs (Bright, Both)
    I3DFLT dark_accumulator;  // dark discs (Dark, Both)
    std::vector<Circle> circles;  // strongest first
};

/// Canny edges of the image as the mask, zkHouCir over rmin ... rmax (on
/// the image for bright discs, on its negative for dark ones), and the
/// `count` strongest peaks with at least one vote and `min_votes`. Unless
/// `nested`, a weaker circle whose centre lies within a stronger one's
/// radius is dropped; near duplicates (circleReach) always are.
CircleFindings findCircles(const IMGGRY& image, const CircleSearch& search, int count);

/// The Canny edges that findCircles takes as the mask (zkCanny with the
/// search's thresholds and aperture).
IMGBIN circleEdges(const IMGGRY& image, const CircleSearch& search);

/// findCircles with the edges found already (circleEdges), so that a caller
/// can look at them first.
CircleFindings findCircles(const IMGGRY& image, IMGBIN edges, const CircleSearch& search, int count);

}  // namespace cli
