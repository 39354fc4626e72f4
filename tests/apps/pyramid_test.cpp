// ocelo pyramid and p2i: the printed boxes and the layout against the
// library's, and layout points mapped back to their levels.
#include <algorithm>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

TEST(Pyramid, PrintsTheBoxesAndWritesTheLayout) {
    ScratchDir dir;
    const IMGGRY image = roughGrey(40, 60, 8);
    imp(image, dir.file("image.pgm"));
    const Outcome run = ocelo({"pyramid", dir.file("image.pgm"), "--out", dir.file("layout.png")}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);

    // The reference comes from calling piramide in this process on the same pixels, so the command
    // is held to the library's result rather than to stored numbers.
    IMGGRY expected;
    std::vector<BOX> boxes;
    piramide(image, expected, boxes);
    const auto rows = run.rows();
    // Fatal, because the loop below indexes boxes with the row numbers of the printed output.
    ASSERT_EQ(rows.size(), boxes.size());
    ASSERT_EQ(rows.size(), 5u) << "40 x 60 halves to 2 x 3";
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k], (std::vector<std::string>{std::to_string(k), std::to_string(boxes[k].lin0),
                                                     std::to_string(boxes[k].col0), std::to_string(boxes[k].lin1),
                                                     std::to_string(boxes[k].col1)}));
    }
    // PNG is lossless, so the pixels can be compared exactly. The width is 90 because level 1, 30
    // columns wide, stands to the right of the 60 columns of level 0.
    IMGGRY layout;
    zkLe(layout, dir.file("layout.png"));
    ASSERT_EQ(layout.rows(), 40);
    ASSERT_EQ(layout.cols(), 90);
    EXPECT_TRUE(std::equal(layout.data(), layout.data() + layout.total(), expected.data()));
}

TEST(Pyramid, AColourImageKeepsItsColours) {
    ScratchDir dir;
    IMGCOR image(20, 30);
    // The three components differ and the middle one runs from 0 to 199, so a layout turned to
    // grey or with its channels swapped would not match.
    for (int k = 0; k < image.total(); ++k) image.data()[k] = COR{200, static_cast<uint8_t>(k % 200), 30};
    imp(image, dir.file("image.ppm"));
    const Outcome run = ocelo({"pyramid", dir.file("image.ppm"), "--out", dir.file("layout.ppm")}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    IMGCOR expected, layout;
    std::vector<BOX> boxes;
    piramide(image, expected, boxes);
    le(layout, dir.file("layout.ppm"));
    ASSERT_EQ(layout.rows(), 20);
    ASSERT_EQ(layout.cols(), 45);
    EXPECT_TRUE(std::equal(layout.data(), layout.data() + layout.total(), expected.data()));
    EXPECT_EQ(run.rows().size(), boxes.size());
}

// Boxes of a 40 x 60 image: level 0 rows 0-39, columns 0-59; level 1 rows
// 0-19, columns 60-89; level 2 rows 20-29, columns 60-74; level 3 rows
// 30-34, columns 60-66; level 4 rows 35-36, columns 60-62.
struct PointCase {
    int row, col;
    // The full-size position is compared only when level is 0 or more; the points in no level
    // carry zeros there.
    int level, full_row, full_col;  // level -1: in no level
};

// A point maps to the last pixel of its block at full size. Layout point (25, 70) is row 5, column
// 10 of level 2, whose blocks are 4 x 4, giving 4*5+3 = 23 and 4*10+3 = 43.
const PointCase kPoints[] = {
    {39, 59, 0, 39, 59}, {3, 65, 1, 7, 11},  {25, 70, 2, 23, 43}, {36, 62, 4, 31, 47},
    {39, 89, -1, 0, 0},  {20, 80, -1, 0, 0}, {-1, 0, -1, 0, 0},
};

TEST(P2i, MapsLayoutPointsToTheirLevelAndBlock) {
    ScratchDir dir;
    imp(roughGrey(40, 60, 2), dir.file("image.pgm"));
    for (const PointCase& p : kPoints) {
        SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.col));
        const Outcome run = ocelo({"p2i", dir.file("image.pgm"), std::to_string(p.row), std::to_string(p.col)}, dir);
        // The point with row -1 also comes here: it must be read as a coordinate outside every
        // level, ending with status 1.
        if (p.level < 0) {
            EXPECT_EQ(run.status, 1) << describe(run);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("not in any level"), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, std::to_string(p.level) + " " + std::to_string(p.full_row) + " " +
                               std::to_string(p.full_col) + "\n");
    }
}

}  // namespace
