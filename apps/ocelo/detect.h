// The searches that the subcommands and the demo share: the best template
// positions in a score map, and circles through Canny edges, the circle
// transform and its peaks.
#pragma once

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
    float score;
    int templ;  // plane of the stack; 0 for a single template
};

/// Two matches are duplicates when they lie within half a template's rows
/// and columns of each other.
Reach matchReach(int template_rows, int template_cols);

/// The `count` best positions of a score map, best first.
std::vector<Match> bestMatches(const IMGFLT& scores, int template_rows, int template_cols, int count);

/// The same for zkMultNCC's best scores, with the template of each.
std::vector<Match> bestMatches(const IMGFLT& best, const IMGSHT& which, int template_rows, int template_cols,
                               int count);

struct CircleSearch {
    int rmin = 0;
    int rmax = 0;
    int step = 1;
    int spread = 1;
    double canny_low = 50;
    double canny_high = 150;
    int aperture = 3;  // for Canny and for the transform's gradient
};

struct Circle {
    int row;
    int col;
    int radius;
    float votes;
};

/// Circles are duplicates when centre and radius both lie within
/// max(2, rmin / 2) pixels (in accumulator cells and planes, at least one).
Reach circleReach(const CircleSearch& search);

struct CircleFindings {
    IMGBIN edges;
    I3DFLT accumulator;
    std::vector<Circle> circles;  // strongest first
};

/// Canny edges of the image as the mask, zkHouCir over rmin ... rmax, and
/// the `count` strongest peaks with at least one vote.
CircleFindings findCircles(const IMGGRY& image, const CircleSearch& search, int count);

}  // namespace cli
