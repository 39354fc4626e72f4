// p2i on the boxes of a 480 x 640 pyramid: level 0, the first and last
// pixels of other levels, points in no box, and an empty list.
#include <gtest/gtest.h>

#include <vector>

#include "features/features_support.h"

namespace {

// A layout point and what p2i must return for it. When found is false, the other three outputs are
// expected to be 0.
struct Case {
    int row, col;
    bool found;
    int full_row, full_col, level;
};

// piramide fills both the layout and the boxes. The tests need only the boxes, so the layout is
// dropped and the image's content plays no part.
std::vector<BOX> boxes480x640() {
    IMGGRY layout;
    std::vector<BOX> boxes;
    piramide(IMGGRY(480, 640), layout, boxes);
    return boxes;
}

TEST(P2i, MapsLayoutPointsToTheLastFullSizePixelTheyCover) {
    const std::vector<BOX> boxes = boxes480x640();
    ASSERT_EQ(boxes.size(), 8u);
    // Away from level 0 the point is first taken relative to its box: (10, 700) is pixel (10, 60)
    // of level 1, whose 2 x 2 block ends at row 2 x 11 - 1 = 21 and column 2 x 61 - 1 = 121.
    const Case cases[] = {
        {100, 200, true, 100, 200, 0},
        {0, 0, true, 0, 0, 0},
        {479, 639, true, 479, 639, 0},
        {0, 640, true, 1, 1, 1},
        {239, 959, true, 479, 639, 1},
        {10, 700, true, 21, 121, 1},
        {240, 640, true, 3, 3, 2},
        {359, 799, true, 479, 639, 2},
        {360, 641, true, 7, 15, 3},
        {472, 640, true, 127, 127, 7},
        {474, 644, true, 383, 639, 7},
        {476, 700, false, 0, 0, 0},  // beside level 7, in no box
        {475, 640, false, 0, 0, 0},  // below the last level
        {240, 800, false, 0, 0, 0},  // right of level 2
        {0, 960, false, 0, 0, 0},    // right of the layout
        {-1, 0, false, 0, 0, 0},
        {480, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.row << ", " << c.col << ")");
        // None of these starting values is an expected result, and found starts as the opposite of
        // its own, so an output that p2i leaves unwritten fails, even for points in no box.
        int full_row = -5, full_col = -5, level = -5;
        bool found = !c.found;
        p2i(boxes, c.row, c.col, full_row, full_col, level, found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(full_row, c.full_row);
        EXPECT_EQ(full_col, c.full_col);
        EXPECT_EQ(level, c.level);
    }
}

TEST(P2i, EveryPixelOfALevelMapsInsideItsBlock) {
    const std::vector<BOX> boxes = boxes480x640();
    for (size_t k = 1; k < boxes.size(); ++k) {
        const int scale = 1 << k;
        // lin1 and col1 are inclusive, hence <=. The strides of 3 and 5 thin out the pixels; at
        // level 7, with 3 x 5 pixels, only the first is tried.
        for (int y = 0; y <= boxes[k].lin1 - boxes[k].lin0; y += 3)
            for (int x = 0; x <= boxes[k].col1 - boxes[k].col0; x += 5) {
                int full_row = 0, full_col = 0, level = 0;
                bool found = false;
                p2i(boxes, boxes[k].lin0 + y, boxes[k].col0 + x, full_row, full_col, level, found);
                ASSERT_TRUE(found);
                ASSERT_EQ(level, static_cast<int>(k));
                // Pixel y of level k covers full-size rows scale x y to scale x (y + 1) - 1, and
                // the last is expected: y = 3 at level 3 covers 24 to 31 and gives 31.
                ASSERT_EQ(full_row, scale * (y + 1) - 1);
                ASSERT_EQ(full_col, scale * (x + 1) - 1);
            }
    }
}

TEST(P2i, EmptyListFindsNothing) {
    int full_row = 9, full_col = 9, level = 9;
    bool found = true;
    p2i({}, 0, 0, full_row, full_col, level, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(full_row, 0);
    EXPECT_EQ(full_col, 0);
    EXPECT_EQ(level, 0);
}

}  // namespace
