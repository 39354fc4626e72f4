// The demo's scene, made the same on every run: a smooth textured ground,
// patches cut out of a rougher texture and pasted at known places (some
// contrast-inverted, one through a round mask), bright discs of known
// centres and radii, and a little noise over everything.
#pragma once

#include <vector>

#include "ocelo.h"

namespace cli {

/// Where a template was pasted: its top-left pixel, and whether its
/// contrast was inverted. The score map should peak at (row, col).
struct Placement {
    int top;
    int left;
    bool inverted;
    int row;  // top + (Tr - 1) / 2
    int col;  // left + (Tc - 1) / 2
};

struct Disc {
    int row;
    int col;
    int radius;
};

struct Scene {
    IMGGRY image;
    IMGGRY single;  // an even-sized template, pasted as it is
    Placement single_at;
    IMGGRY masked;  // a round template, 0 outside the disc
    Placement masked_at;
    I3DGRY stack;  // templates of one size, some pasted inverted
    std::vector<Placement> stack_at;
    std::vector<Disc> discs;
    int rmin;  // the radius range that holds every disc
    int rmax;
};

Scene makeScene();

}  // namespace cli
