// The Gaussian pyramid of an image laid out in one image, with the box of
// every level.
#include <cstdint>
#include <utility>

#include "bridge/memory_budget.h"
#include "features/halving.h"
#include "ocelo/features.h"
#include "ocelo/memory.h"

namespace {

template <class Image, class Pixel>
void layOut(Image image, Image& layout, std::vector<BOX>& boxes, const Pixel& background, bool colour) {
    const int rows = image.rows();
    const int cols = image.cols();
    // Once for every level: the halvings below are not checked again.
    if (!ocelo::withinBudget("piramide", zkMemoriaPiramide(rows, cols, colour))) return;
    layout.resize(rows, cols + cols / 2);
    layout.fill(background);
    boxes.clear();

    boxes.push_back(BOX{0, 0, rows - 1, cols - 1});
    copia(layout, 0, 0, image);

    // Levels 1, 2, ... go down one column to the right of level 0; halving
    // of an image too small to halve is empty and ends the pyramid.
    // Each level is handed to the halving, not copied into it: only a level
    // and its half are held beside the layout.
    image = ocelo::halve(std::move(image));
    int row = 0;
    const int col = cols;
    while (image.rows() > 1 && image.cols() > 1) {
        boxes.push_back(BOX{row, col, row + image.rows() - 1, col + image.cols() - 1});
        copia(layout, row, col, image);
        row += image.rows();
        image = ocelo::halve(std::move(image));
    }
}

}  // namespace

void piramide(IMGGRY image, IMGGRY& layout, std::vector<BOX>& boxes) {
    layOut(std::move(image), layout, boxes, uint8_t{255}, false);
}

void piramide(IMGCOR image, IMGCOR& layout, std::vector<BOX>& boxes) {
    layOut(std::move(image), layout, boxes, COR{255, 255, 255}, true);
}
