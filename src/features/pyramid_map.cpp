// From a point of a pyramid layout back to full-size coordinates.
#include <cmath>

#include "ocelo/features.h"

namespace {

bool holds(const BOX& box, int row, int col) {
    return box.lin0 <= row && row <= box.lin1 && box.col0 <= col && col <= box.col1;
}

}  // namespace

void p2i(const std::vector<BOX>& boxes, int row, int col, int& fullRow, int& fullCol, int& level, bool& found) {
    fullRow = 0;
    fullCol = 0;
    level = 0;
    found = false;
    if (boxes.empty()) return;
    if (holds(boxes[0], row, col)) {
        fullRow = row;
        fullCol = col;
        found = true;
        return;
    }
    for (size_t k = 1; k < boxes.size(); ++k) {
        const BOX& box = boxes[k];
        if (!holds(box, row, col)) continue;
        // Pixel (y, x) of level k covers a 2^k x 2^k block; its last pixel.
        const double scale = std::ldexp(1.0, static_cast<int>(k));
        fullRow = static_cast<int>(std::lround(scale * (static_cast<double>(row) - box.lin0 + 1) - 1));
        fullCol = static_cast<int>(std::lround(scale * (static_cast<double>(col) - box.col0 + 1) - 1));
        level = static_cast<int>(k);
        found = true;
        return;
    }
}
