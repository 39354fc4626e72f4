// piramide: the boxes and the layout of grey and colour pyramids, each level
// checked against a chain of cv::pyrDown, background everywhere else.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <ostream>
#include <vector>

#include "features/features_support.h"

// Beside BOX, so that the comparisons of vectors and gtest's printer find them.
static bool operator==(const BOX& a, const BOX& b) {
    // Both corners are inclusive, as expectLayout's + 1 shows: {0, 0, 479, 639} spans 480 rows and
    // 640 columns.
    return a.lin0 == b.lin0 && a.col0 == b.col0 && a.lin1 == b.lin1 && a.col1 == b.col1;
}

static std::ostream& operator<<(std::ostream& out, const BOX& b) {
    return out << "(" << b.lin0 << ", " << b.col0 << ", " << b.lin1 << ", " << b.col1 << ")";
}

namespace {

using namespace featurestest;

// Level 0 fills the left. The halved levels stack downwards from column 640, each starting on the
// row after the one above: 240 x 320 takes rows 0 to 239, 120 x 160 rows 240 to 359, and so on to
// 3 x 5 on rows 472 to 474. The next would be 1 x 2, too few rows, so the list ends at eight
// boxes.
const std::vector<BOX> kBoxes480x640 = {
    {0, 0, 479, 639},   {0, 640, 239, 959},   {240, 640, 359, 799}, {360, 640, 419, 719},
    {420, 640, 449, 679}, {450, 640, 464, 659}, {465, 640, 471, 649}, {472, 640, 474, 644},
};

// Levels 0, 1, ... of `level0` by OpenCV, while they have 2 rows and 2 columns.
std::vector<cv::Mat> referenceLevels(const cv::Mat& level0) {
    // Level 0 goes in whatever its size, so a 1 x 1 image still has one level.
    std::vector<cv::Mat> levels{level0};
    while (levels.back().rows >= 2 && levels.back().cols >= 2) {
        cv::Mat half;
        // The size is passed because OpenCV's default rounds up: 5 x 7 would become 3 x 4, while
        // the expected boxes round down to 2 x 3.
        cv::pyrDown(levels.back(), half, cv::Size(levels.back().cols / 2, levels.back().rows / 2));
        // The loop condition only looks at the level being halved, so the result needs its own
        // check: 3 x 40 may be halved, but its 1 x 20 half is not a level.
        if (half.rows < 2 || half.cols < 2) break;
        levels.push_back(half);
    }
    return levels;
}

// Every layout pixel is the level pixel of the box that holds it, or the
// background outside every box.
template <class Pixel>
void expectLayout(const cv::Mat& layout, const std::vector<BOX>& boxes, const std::vector<cv::Mat>& levels,
                  const Pixel& background) {
    // A failed ASSERT leaves only this helper, not the test that called it. Equal counts are
    // needed before levels[k] is indexed by box number.
    ASSERT_EQ(boxes.size(), levels.size());
    // Holds the number of the box that covers each layout pixel, with -1 where none does.
    cv::Mat owner(layout.size(), CV_32SC1, cv::Scalar(-1));
    for (size_t k = 0; k < boxes.size(); ++k) {
        const BOX& b = boxes[k];
        // The box must have exactly the level's size, or the pixel loop below would read outside
        // levels[k].
        ASSERT_EQ(b.lin1 - b.lin0 + 1, levels[k].rows) << "level " << k;
        ASSERT_EQ(b.col1 - b.col0 + 1, levels[k].cols) << "level " << k;
        // cv::Rect takes the column before the row. Where boxes overlap, the later one owns the
        // shared pixels.
        owner(cv::Rect(b.col0, b.lin0, levels[k].cols, levels[k].rows)).setTo(static_cast<int>(k));
    }
    for (int i = 0; i < layout.rows; ++i)
        for (int j = 0; j < layout.cols; ++j) {
            const int k = owner.at<int>(i, j);
            const Pixel& actual = layout.at<Pixel>(i, j);
            if (k < 0) {
                ASSERT_EQ(actual, background) << "background at (" << i << ", " << j << ")";
            } else {
                // Subtracting the box's corner turns a layout position into a level position: with
                // box {0, 13, 3, 18}, layout pixel (2, 15) is pixel (2, 2) of its level.
                ASSERT_EQ(actual, levels[k].at<Pixel>(i - boxes[k].lin0, j - boxes[k].col0))
                    << "level " << k << " at (" << i << ", " << j << ")";
            }
        }
}

TEST(Piramide, Grey480x640GivesEightLevelsBesideTheImage) {
    IMGGRY image = randomGrey(480, 640, 11);
    IMGGRY layout;
    std::vector<BOX> boxes{{7, 7, 7, 7}};  // emptied first
    piramide(image, layout, boxes);
    EXPECT_EQ(boxes, kBoxes480x640);
    ASSERT_EQ(layout.rows(), 480);
    ASSERT_EQ(layout.cols(), 960);
    expectLayout<uint8_t>(view(layout), boxes, referenceLevels(view(image)), 255);
}

// The layout starts as 3 x 3, so the call must also replace the size of an image that already
// holds pixels.
TEST(Piramide, Colour480x640GivesTheSameBoxesOnWhite) {
    const IMGCOR image = randomColour(480, 640, 12);
    IMGCOR layout(3, 3);
    std::vector<BOX> boxes;
    piramide(image, layout, boxes);
    EXPECT_EQ(boxes, kBoxes480x640);
    ASSERT_EQ(layout.rows(), 480);
    ASSERT_EQ(layout.cols(), 960);
    expectLayout<cv::Vec3b>(toCv(layout), boxes, referenceLevels(toCv(image)), cv::Vec3b(255, 255, 255));
}

TEST(Piramide, SmallAndOddSizes) {
    struct Case {
        int rows, cols;
        std::vector<BOX> boxes;
    };
    // Traced for 9 x 13: the 4 x 6 half starts at column 13 and takes rows 0 to 3, the 2 x 3 half
    // goes below it on rows 4 and 5, and the 1 x 1 after that is dropped.
    const Case cases[] = {
        {2, 2, {{0, 0, 1, 1}}},                                 // next level 1 x 1
        {4, 4, {{0, 0, 3, 3}, {0, 4, 1, 5}}},                   // 2 x 2, then 1 x 1
        {5, 7, {{0, 0, 4, 6}, {0, 7, 1, 9}}},                   // 2 x 3, then 1 x 1
        {9, 13, {{0, 0, 8, 12}, {0, 13, 3, 18}, {4, 13, 5, 15}}},  // 4 x 6, 2 x 3
        {3, 40, {{0, 0, 2, 39}}},                               // next level 1 x 20
        {1, 5, {{0, 0, 0, 4}}},                                 // too small to halve
        {6, 1, {{0, 0, 5, 0}}},
        {1, 1, {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols);
        IMGGRY image = randomGrey(c.rows, c.cols, c.rows + 31 * c.cols);
        IMGGRY layout;
        std::vector<BOX> boxes;
        piramide(image, layout, boxes);
        EXPECT_EQ(boxes, c.boxes);
        ASSERT_EQ(layout.rows(), c.rows);
        // The right-hand strip is there even when no level goes into it: 3 x 40 gives 60 columns,
        // the last 20 all background, while 1 x 1 gains none because 1 / 2 is 0.
        ASSERT_EQ(layout.cols(), c.cols + c.cols / 2);
        expectLayout<uint8_t>(view(layout), boxes, referenceLevels(view(image)), 255);

        const IMGCOR colour = randomColour(c.rows, c.cols, 5);
        IMGCOR colour_layout;
        // The boxes still hold the grey result here, so the colour form must empty them too or the
        // count would double.
        piramide(colour, colour_layout, boxes);
        EXPECT_EQ(boxes, c.boxes);
        expectLayout<cv::Vec3b>(toCv(colour_layout), boxes, referenceLevels(toCv(colour)),
                                cv::Vec3b(255, 255, 255));
    }
}

// A 16 x 16 image is halved three times, to 8, 4 and 2, before the comparison.
TEST(Piramide, LeavesTheCallersImageAsItWas) {
    const IMGGRY image = randomGrey(16, 16, 4);
    const IMGGRY before = image;
    IMGGRY layout;
    std::vector<BOX> boxes;
    piramide(image, layout, boxes);
    EXPECT_TRUE(samePixels(image, before));
}

}  // namespace
