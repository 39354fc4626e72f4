// ocelo ncc and multncc on scenes with patches pasted at known places: the
// positions printed, their order, the suppression of duplicates, the scores
// against the library's own maps, and the score-map picture.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// A template's size and the place of its upper left corner in the 120 x 160 scene. The expected
// match is the anchor, (top + (rows - 1) / 2, left + (cols - 1) / 2) in integer division.
struct NccCase {
    const char* name;
    int rows, cols;  // the template's
    int top, left;   // where it is pasted
    bool mask;
};

// The even case shows the rounding: 16 x 20 pasted at (70, 100) is expected at (70 + 7, 100 + 9) =
// (77, 109). The corner case expects (7, 7), the first position whose window lies fully inside the
// scene.
const NccCase kNccCases[] = {
    {"odd template", 21, 17, 30, 40, false},
    {"even template: the anchor is the upper left middle pixel", 16, 20, 70, 100, false},
    {"template at the image's corner", 15, 15, 0, 0, false},
    {"round template with mask", 19, 19, 50, 120, true},
};

// A template cut from rough detail; a masked one is 0 outside its disc.
IMGGRY makeTemplate(const NccCase& c, unsigned seed) {
    IMGGRY templ = roughGrey(c.rows, c.cols, seed);
    if (c.mask) {
        // For 19 rows the centre is 9.0 and the radius 9.5: the middle of the top edge, at
        // distance 9, is kept, while a corner, at about 12.7, becomes 0. The radius comes from the
        // rows, so a masked case has to be square.
        const double centre_r = (c.rows - 1) / 2.0, centre_c = (c.cols - 1) / 2.0;
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.cols; ++j)
                if (std::hypot(i - centre_r, j - centre_c) > c.rows / 2.0) templ(i, j) = 0;
    }
    return templ;
}

TEST(Ncc, PrintsTheBestPositionsBestFirstWithoutDuplicates) {
    for (const NccCase& c : kNccCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // The limits 119 and 159 in the local-maximum check below are this scene's last row and
        // column and must follow its size.
        IMGGRY scene = flatGrey(120, 160, 100);
        // It covers rows 85 to 109 and columns 20 to 44, clear of every template in the table, so
        // it offers a rival patch without damaging the true match.
        paste(scene, roughGrey(25, 25, 7), 85, 20);  // a distractor
        const IMGGRY templ = makeTemplate(c, 3);
        paste(scene, templ, c.top, c.left, false, c.mask);
        imp(scene, dir.file("scene.pgm"));
        imp(templ, dir.file("templ.pgm"));

        std::vector<std::string> args{"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--top", "4"};
        if (c.mask) args.push_back("--mask");
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        // The lines below index the rows directly, so a short output must stop the test here.
        ASSERT_EQ(rows.size(), 4u) << run.out;

        // The best position is the scene pixel under the template's anchor.
        EXPECT_EQ(toInt(rows[0][0]), c.top + (c.rows - 1) / 2);
        EXPECT_EQ(toInt(rows[0][1]), c.left + (c.cols - 1) / 2);

        // The library's map is the reference: it is looked up at each printed position, which
        // checks the score and the coordinates together.
        const IMGFLT scores = zkNCC(scene, templ, c.mask);
        for (size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(rows[k].size(), 3u);
            const int r = toInt(rows[k][0]), col = toInt(rows[k][1]);
            EXPECT_NEAR(toDouble(rows[k][2]), scores(r, col), 1e-6) << "line " << k;
            if (k > 0) {
                EXPECT_LE(toDouble(rows[k][2]), toDouble(rows[k - 1][2])) << "best first";
            }
            // A duplicate's window overlaps a better one's by more than half.
            for (size_t m = 0; m < k; ++m) {
                // Two windows of one size, shifted by dr and dc, share (rows - |dr|) * (cols -
                // |dc|) pixels. Each factor is held at 0, since two negative ones would multiply
                // to a false overlap for windows that are far apart.
                const int overlap = std::max(0, c.rows - std::abs(r - toInt(rows[m][0]))) *
                                    std::max(0, c.cols - std::abs(col - toInt(rows[m][1])));
                // Doubling the overlap avoids halving an odd area. For 21 x 17, area 357, a shift
                // of 5 rows shares 272 pixels and 544 is too many, while a shift of 11 rows shares
                // 170 and 340 is allowed.
                EXPECT_LE(2 * overlap, c.rows * c.cols) << "lines " << m << " and " << k << " are duplicates";
            }
            // Every position is a local maximum among those searched.
            for (int i = std::max(r - 1, (c.rows - 1) / 2); i <= std::min(r + 1, 119 - c.rows / 2); ++i)
                for (int j = std::max(col - 1, (c.cols - 1) / 2); j <= std::min(col + 1, 159 - c.cols / 2); ++j)
                    EXPECT_LE(scores(i, j), scores(r, col)) << "line " << k << " beside (" << i << ", " << j << ")";
        }
        // No other position reaches the best one.
        float best = -2;
        // The start value of -2 is below any correlation score. An element that is NaN is passed
        // over, because std::max keeps its first argument when the comparison is false.
        for (int k = 0; k < scores.total(); ++k) best = std::max(best, scores.data()[k]);
        EXPECT_NEAR(toDouble(rows[0][2]), best, 1e-6);
    }
}

TEST(Ncc, WritesTheScoreMapOnAColourScale) {
    ScratchDir dir;
    IMGGRY scene = flatGrey(60, 80, 90);
    const IMGGRY templ = roughGrey(11, 11, 5);
    // The 11 x 11 patch has its anchor 5 pixels in, so the upright copy at (20, 30) is read from
    // the map at (25, 35) and the inverted one at (40, 55) at (45, 60).
    paste(scene, templ, 20, 30);
    paste(scene, templ, 40, 55, true);
    imp(scene, dir.file("scene.pgm"));
    imp(templ, dir.file("templ.pgm"));
    const Outcome run = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--out", dir.file("map.png")}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    IMGCOR map;
    zkLe(map, dir.file("map.png"));
    ASSERT_EQ(map.rows(), 60);
    ASSERT_EQ(map.cols(), 80);
    // The window around (5, 5) covers rows and columns 0 to 10, where nothing is pasted, so it has
    // no variation to correlate with.
    const COR best = map(25, 35), worst = map(45, 60), flat = map(5, 5);
    EXPECT_TRUE(best.r > 120 && best.g < 40 && best.b < 40) << "score +1: dark red";
    EXPECT_TRUE(worst.b > 120 && worst.r < 40 && worst.g < 60) << "score -1: dark blue";
    EXPECT_TRUE(flat.r > 240 && flat.g > 240 && flat.b > 240) << "a flat window scores 0: white";
}

TEST(Ncc, PrettyOutputHasAHeaderAndAlignedColumns) {
    ScratchDir dir;
    IMGGRY scene = roughGrey(50, 70, 1);
    imp(scene, dir.file("scene.pgm"));
    // The template is the scene's own upper left 9 x 9 corner, which makes (4, 4) the best match,
    // as the last two checks expect.
    const IMGGRY templ = cut(scene, 0, 0, 9, 9);
    imp(templ, dir.file("templ.pgm"));
    const Outcome plain = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--top", "3"}, dir);
    const Outcome pretty = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--top", "3", "--pretty"}, dir);
    ASSERT_EQ(plain.status, 0) << describe(plain);
    ASSERT_EQ(pretty.status, 0) << describe(pretty);
    std::istringstream lines(pretty.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // One header line and the three matches asked for.
    ASSERT_EQ(all.size(), 4u) << pretty.out;
    std::istringstream header(all[0]);
    std::string a, b, c;
    header >> a >> b >> c;
    EXPECT_EQ(a + " " + b + " " + c, "row col score");
    for (size_t k = 1; k < all.size(); ++k) {
        // Equal line lengths show the padding; the extraction that follows skips the blanks, so
        // the values can be compared with the plain output as text.
        EXPECT_EQ(all[k].size(), all[0].size()) << "numbers are right-aligned under the header";
        std::istringstream fields(all[k]);
        std::string r, col, s;
        fields >> r >> col >> s;
        EXPECT_EQ(r + " " + col + " " + s, plain.rows()[k - 1][0] + " " + plain.rows()[k - 1][1] + " " +
                                               plain.rows()[k - 1][2]);
    }
    EXPECT_EQ(plain.rows()[0][0], "4");
    EXPECT_EQ(plain.rows()[0][1], "4");
}

// Three templates of one size; the second and third are pasted inverted.
struct Stack {
    IMGGRY scene;
    std::vector<IMGGRY> templates;
    // The third number is the template's index in the vector above, which is also the number ocelo
    // prints for it.
    std::vector<std::tuple<int, int, int>> expected;  // row, col, template
};

// Builds the scene together with its answers. The templates are 13 x 15, so the anchor is 6 rows
// and 7 columns in, and the expected positions are (16, 17), (56, 87) and (76, 27).
Stack makeStack() {
    Stack s;
    s.scene = flatGrey(100, 140, 110);
    const int places[3][2] = {{10, 10}, {50, 80}, {70, 20}};
    for (int k = 0; k < 3; ++k) {
        s.templates.push_back(roughGrey(13, 15, 20 + k));
        paste(s.scene, s.templates[k], places[k][0], places[k][1], k > 0);
        s.expected.emplace_back(places[k][0] + 6, places[k][1] + 7, k);
    }
    return s;
}

TEST(MultNcc, AbsoluteScoresFindInvertedCopiesWithTheirTemplate) {
    ScratchDir dir;
    const Stack s = makeStack();
    imp(s.scene, dir.file("scene.pgm"));
    std::vector<std::string> args{"multncc", dir.file("scene.pgm")};
    I3DGRY stack(3, 13, 15);
    for (int k = 0; k < 3; ++k) {
        args.push_back(dir.file("t" + std::to_string(k) + ".pgm"));
        imp(s.templates[k], args.back());
        // The command line and the stack receive the templates in the same order, so the numbers
        // printed can be compared directly with the library's map.
        stack(k) = s.templates[k];
    }
    for (bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "--abs" : "signed");
        std::vector<std::string> call = args;
        call.insert(call.end(), {"--top", "3"});
        if (absolute) call.push_back("--abs");
        const Outcome run = ocelo(call, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        ASSERT_EQ(rows.size(), 3u) << run.out;

        IMGFLT best;
        IMGSHT which;
        zkMultNCC(s.scene, stack, best, which, absolute, false);
        // The matches are collected in a set because the three copies have scores of the same
        // size, so their order in the output is not something to rely on.
        std::set<std::tuple<int, int, int>> found;
        for (const auto& fields : rows) {
            ASSERT_EQ(fields.size(), 4u);
            const int r = toInt(fields[0]), c = toInt(fields[1]), t = toInt(fields[3]);
            // --abs ranks by the modulus and prints the signed score.
            EXPECT_NEAR(std::fabs(toDouble(fields[2])), best(r, c), 1e-6);
            // In the absolute map the sign is gone, so the printed sign can be held against the
            // map in the signed run only; the --abs run checks it through the template number
            // instead.
            if (!absolute) {
                EXPECT_NEAR(toDouble(fields[2]), best(r, c), 1e-6);
            }
            EXPECT_EQ(t, which(r, c));
            if (absolute) {
                EXPECT_EQ(toDouble(fields[2]) < 0, t > 0) << "templates 1 and 2 are pasted inverted";
            }
            found.emplace(r, c, t);
        }
        if (absolute) {
            // Equality of the sets demands all three copies and nothing else, each with its own
            // template.
            const std::set<std::tuple<int, int, int>> expected(s.expected.begin(), s.expected.end());
            EXPECT_EQ(found, expected);
        } else {
            // Signed scores find the upright copy first; the inverted ones score -1.
            EXPECT_EQ(toInt(rows[0][0]), std::get<0>(s.expected[0]));
            EXPECT_EQ(toInt(rows[0][1]), std::get<1>(s.expected[0]));
            EXPECT_EQ(found.count(s.expected[1]) + found.count(s.expected[2]), 0u);
        }
    }
}

}  // namespace
