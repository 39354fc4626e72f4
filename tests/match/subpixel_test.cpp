// Sub-pixel positions of matches (zkCasamentos with `subpixel`): on maps of
// exact quadratic surfaces, whose vertex the least-squares fit finds
// exactly, with the rules for the edges, ties and NaN; and on smooth images
// moved by known fractions of a pixel, where the match's position follows
// the move to within a tenth of a pixel.
#include <cmath>
#include <limits>
#include <vector>

#include "match_support.h"
#include "ocelo/peaks.h"

namespace {

constexpr int kRows = 60, kCols = 70;

// 1 - a (i - y0)^2 - b (j - x0)^2 - c (i - y0)(j - x0) near (y0, x0), -1
// further than `reach` cells.
IMGFLT quadratic(double y0, double x0, double a, double b, double c, int reach = 4) {
    IMGFLT map(kRows, kCols);
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j) {
            const double dy = i - y0, dx = j - x0;
            const bool near = std::fabs(dy) <= reach && std::fabs(dx) <= reach;
            map(i, j) = near ? static_cast<float>(1 - a * dy * dy - b * dx * dx - c * dy * dx) : -1.0f;
        }
    return map;
}

BUSCA_CASAMENTOS subpixelSearch(int top = 1) {
    BUSCA_CASAMENTOS busca;
    busca.template_rows = 7;  // inside: rows 3 ... 56, columns 3 ... 66
    busca.template_cols = 7;
    busca.top = top;
    busca.subpixel = true;
    return busca;
}

TEST(Subpixel, TheVertexOfAQuadraticSurfaceOrTheWholeNumberWhereTheRulesSayItStays) {
    struct Case {
        const char* what;
        IMGFLT map;
        IMGSHT which;  // empty: a single map
        double row, col;
    };
    std::vector<Case> cases;
    cases.push_back({"round", quadratic(30.3, 39.8, 0.02, 0.02, 0), IMGSHT(), 30.3, 39.8});
    cases.push_back({"elongated and turned: the cross term counts",
                     quadratic(29.65, 40.25, 0.03, 0.01, 0.025), IMGSHT(), 29.65, 40.25});
    cases.push_back({"a whole-number peak stays", quadratic(30, 40, 0.02, 0.05, 0.01), IMGSHT(), 30, 40});
    // The first row searched: the rows keep the whole number, the columns
    // are fitted through the peak's own row.
    cases.push_back({"on the edge of the rows searched", quadratic(3.2, 40.3, 0.02, 0.02, 0), IMGSHT(), 3, 40.3});
    cases.push_back({"on the edge of the columns searched", quadratic(25.4, 66.1, 0.02, 0.02, 0), IMGSHT(), 25.4, 66});
    {
        // Two equal cells side by side: the vertex lies half a cell from
        // the first one, which keeps its whole column.
        IMGFLT map = quadratic(30.2, 40.5, 0.02, 0.02, 0);
        cases.push_back({"a tie of two cells", map, IMGSHT(), 30.2, 40});
    }
    {
        // Three equal cells along the columns, their template numbers making
        // the middle one the match: not concave along the columns.
        IMGFLT map = quadratic(30.35, 40, 0.02, 0.02, 0);
        for (int i = 26; i <= 34; ++i) map(i, 39) = map(i, 41) = map(i, 40);
        IMGSHT which(kRows, kCols);
        which.fill(int16_t{3});
        for (int i = 26; i <= 34; ++i) which(i, 39) = 1, which(i, 40) = 0, which(i, 41) = 2;
        cases.push_back({"flat along the columns", map, which, 30.35, 40});
    }
    {
        // A NaN beside the peak: that axis keeps its whole number, the other
        // is fitted through the peak.
        IMGFLT map = quadratic(30.25, 39.7, 0.02, 0.02, 0);
        map(30, 39) = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({"a NaN neighbour", map, IMGSHT(), 30.25, 40});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CASAMENTO> found = c.which.rows() ? zkCasamentos(c.map, c.which, subpixelSearch())
                                                            : zkCasamentos(c.map, subpixelSearch());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].row, c.row, 1e-4);
        EXPECT_NEAR(found[0].col, c.col, 1e-4);
        // The score is the map's at the match's cell.
        EXPECT_EQ(found[0].score, c.map(static_cast<int>(std::lround(found[0].row)),
                                       static_cast<int>(std::lround(found[0].col))));
    }
    // Without the option, the same maps give whole numbers.
    const std::vector<CASAMENTO> whole = zkCasamentos(quadratic(30.3, 39.8, 0.02, 0.02, 0), [] {
        BUSCA_CASAMENTOS busca = subpixelSearch();
        busca.subpixel = false;
        return busca;
    }());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].row, 30);
    EXPECT_EQ(whole[0].col, 40);
}

// A smooth picture: a few Gaussian blobs of 3 to 6 pixels on a ramp, taken
// at (y, x), any real numbers.
double smooth(double y, double x) {
    struct Blob {
        double y, x, sigma, height;
    };
    static const Blob blobs[] = {{40, 52, 4, 90},  {55, 38, 3, -70}, {62, 66, 5, 80}, {47, 75, 3.5, -60},
                                 {30, 30, 6, 50},  {70, 45, 4, 60},  {35, 80, 5, 70}, {80, 80, 3, -50}};
    double value = 120 + 0.3 * y - 0.2 * x;
    for (const Blob& b : blobs) {
        value += b.height * std::exp(-((y - b.y) * (y - b.y) + (x - b.x) * (x - b.x)) / (2 * b.sigma * b.sigma));
    }
    return value;
}

IMGGRY sampled(int rows, int cols, double top, double left) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            image(i, j) = static_cast<uint8_t>(std::lround(std::clamp(smooth(top + i, left + j), 0.0, 255.0)));
    return image;
}

TEST(Subpixel, ASmoothImageMovedByAFractionIsFoundWithinATenthOfAPixel) {
    // The template is the picture at rows 35 ... 65 and columns 40 ... 70;
    // the scene, 120 x 120, the picture moved down by dy and right by dx, so
    // that the template's anchor (15, 15) lies over (50 + dy, 55 + dx).
    const IMGGRY templ = sampled(31, 31, 35, 40);
    const double shifts[][2] = {{0.3, -0.4}, {-0.25, 0.15}, {0.45, 0.45}, {0, 0}, {-0.1, 0.35}, {-0.45, -0.3}};
    for (const auto& shift : shifts) {
        const double dy = shift[0], dx = shift[1];
        SCOPED_TRACE(testing::Message() << "moved by " << dy << ", " << dx);
        const IMGGRY scene = sampled(120, 120, -dy, -dx);
        BUSCA_CASAMENTOS busca;
        busca.template_rows = busca.template_cols = 31;
        busca.top = 1;
        busca.subpixel = true;
        const std::vector<CASAMENTO> found = zkCasamentos(zkNCC(scene, templ, false), busca);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].row, 50 + dy, 0.1);
        EXPECT_NEAR(found[0].col, 55 + dx, 0.1);
        EXPECT_GT(found[0].score, 0.99f);
    }
}

}  // namespace
