// ocelo ncc and multncc: what they refuse (a template larger than the
// image), which positions they report (wholly inside by default, --border),
// and how --abs and --min-score choose them.
#include <algorithm>
#include <cstdlib>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Sizes are rows before columns, and why only labels the case in a failure's trace.
struct TooLarge {
    const char* why;
    const char* command;
    int image_rows, image_cols;
    int templ_rows, templ_cols;
};

// One side too long is enough to refuse: 31 rows against 30 with a narrow template, or 41 columns
// against 40 with a low one. These differ by a single pixel, so they hold the limit exactly.
const TooLarge kTooLarge[] = {
    {"arguments swapped", "ncc", 30, 40, 60, 80},
    {"template taller only", "ncc", 30, 40, 31, 10},
    {"template wider only", "ncc", 30, 40, 10, 41},
    {"a stack of larger templates", "multncc", 30, 40, 31, 41},
};

TEST(Ncc, RefusesATemplateLargerThanTheImageNamingBothSizes) {
    for (const TooLarge& c : kTooLarge) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        imp(roughGrey(c.image_rows, c.image_cols, 1), dir.file("image.pgm"));
        imp(roughGrey(c.templ_rows, c.templ_cols, 2), dir.file("templ.pgm"));
        std::vector<std::string> args{c.command, dir.file("image.pgm"), dir.file("templ.pgm")};
        // Giving the same file twice makes a stack of two templates of equal size.
        if (std::string(c.command) == "multncc") args.push_back(dir.file("templ.pgm"));
        const Outcome run = ocelo(args, dir);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "");
        // The sizes are rebuilt as rows x columns, such as 30 x 40 for the image and 60 x 80 for
        // the template, and both must stand in the first error line together with the hint about
        // swapped arguments.
        const std::string image_size = std::to_string(c.image_rows) + " x " + std::to_string(c.image_cols);
        const std::string templ_size = std::to_string(c.templ_rows) + " x " + std::to_string(c.templ_cols);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {"larger than the image", image_size, templ_size, "swapped"}))
            << run.err;
    }
}

TEST(Ncc, ATemplateOfTheImagesSizeHasOnePosition) {
    ScratchDir dir;
    const IMGGRY image = roughGrey(12, 15, 3);
    imp(image, dir.file("image.pgm"));
    const Outcome run = ocelo({"ncc", dir.file("image.pgm"), dir.file("image.pgm"), "--top", "5"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_EQ(run.rows().size(), 1u) << run.out;
    // For even sizes the anchor is the lower of the two middle indexes: (12 - 1) / 2 = 5, while 15
    // columns give 7. Asking for five matches yields one row because the window fits in one place
    // only.
    EXPECT_EQ(run.rows()[0], (std::vector<std::string>{"5", "7", "1.000000"}));
}

// The template is 0 in its upper rows and below them the image's top rows:
// against the zero outside the image it matches exactly where it reaches
// past the top border, at row 0 (anchor row 5).
struct BorderScene {
    IMGGRY image = roughGrey(60, 80, 4);
    IMGGRY templ{11, 11};
    BorderScene() {
        templ.fill(0);
        // Template rows 5 to 10 take image rows 0 to 5, columns 30 to 40. With the anchor on image
        // row 0 the window starts at row -5, so the zero rows fall outside the image and the rest
        // lines up, at anchor column 30 + 5 = 35.
        for (int i = 5; i < 11; ++i)
            for (int j = 0; j < 11; ++j) templ(i, j) = image(i - 5, 30 + j);
    }
};

TEST(Ncc, ReportsOnlyPositionsWhollyInsideUnlessBorderIsGiven) {
    ScratchDir dir;
    const BorderScene s;
    imp(s.image, dir.file("image.pgm"));
    imp(s.templ, dir.file("templ.pgm"));
    const IMGFLT scores = zkNCC(s.image, s.templ, false);
    for (const char* command : {"ncc", "multncc"}) {
        SCOPED_TRACE(command);
        const Outcome inside = ocelo({command, dir.file("image.pgm"), dir.file("templ.pgm"), "--top", "50"}, dir);
        ASSERT_EQ(inside.status, 0) << describe(inside);
        ASSERT_FALSE(inside.rows().empty());
        for (const auto& f : inside.rows()) {
            const int r = toInt(f[0]), c = toInt(f[1]);
            // An 11 x 11 window reaches 5 pixels each way from its anchor, so rows 5 to 54 and
            // columns 5 to 74 keep it inside a 60 x 80 image.
            EXPECT_TRUE(r >= 5 && r <= 60 - 6 && c >= 5 && c <= 80 - 6) << "(" << r << ", " << c << ")";
            EXPECT_NEAR(toDouble(f[2]), scores(r, c), 1e-6);
        }
        // The perfect match lies across the border, so the best place inside must fall short of
        // it. A score near 1 here would mean the border position had leaked into the default list.
        EXPECT_LT(toDouble(inside.rows()[0][2]), 0.999);

        const Outcome border =
            ocelo({command, dir.file("image.pgm"), dir.file("templ.pgm"), "--top", "1", "--border"}, dir);
        ASSERT_EQ(border.status, 0) << describe(border);
        ASSERT_EQ(border.rows().size(), 1u);
        EXPECT_EQ(border.rows()[0][0], "0");
        EXPECT_EQ(border.rows()[0][1], "35");
        EXPECT_NEAR(toDouble(border.rows()[0][2]), 1.0, 1e-4);
    }
}

// One upright copy and one contrast-inverted copy of the template.
struct Pair {
    // Both members have their values before the constructor body pastes into the image. The 13 x
    // 13 copies have their centres at 10 + 6 = 16 in both directions, and at (45 + 6, 60 + 6) =
    // (51, 66) for the inverted one.
    IMGGRY image = flatGrey(70, 90, 120);
    IMGGRY templ = roughGrey(13, 13, 5);
    Pair() {
        paste(image, templ, 10, 10);
        paste(image, templ, 45, 60, true);
    }
};

TEST(Ncc, AbsRanksByTheModulusAndPrintsTheSignedScore) {
    ScratchDir dir;
    const Pair s;
    imp(s.image, dir.file("image.pgm"));
    imp(s.templ, dir.file("templ.pgm"));
    struct Case {
        const char* command;
        bool absolute;
        std::vector<std::vector<std::string>> expected;  // row col score (rounded to 2 decimals)
    };
    // The signed case expects only the upright copy, since the inverted one scores about -1 and
    // ranks low. With --abs both belong to the first two lines.
    const Case cases[] = {
        {"ncc", false, {{"16", "16", "1.00"}}},
        {"ncc", true, {{"16", "16", "1.00"}, {"51", "66", "-1.00"}}},
        {"multncc", true, {{"16", "16", "1.00"}, {"51", "66", "-1.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.absolute ? " --abs" : ""));
        std::vector<std::string> args{c.command, dir.file("image.pgm"), dir.file("templ.pgm"), "--top", "2"};
        if (c.absolute) args.push_back("--abs");
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        // Both copies score 1 in modulus: their order is a tie, so only the
        // set of the first lines is compared.
        std::vector<std::vector<std::string>> got;
        // Rounding to two decimals lets the lines be compared as text despite small errors:
        // -0.9996 becomes -1.00.
        for (const auto& f : run.rows()) {
            char rounded[16];
            std::snprintf(rounded, sizeof rounded, "%.2f", toDouble(f[2]));
            got.push_back({f[0], f[1], rounded});
        }
        // Without enough rows, the end of the searched range below would lie past the end of the
        // list.
        ASSERT_GE(got.size(), c.expected.size()) << run.out;
        for (const auto& e : c.expected) {
            EXPECT_NE(std::find(got.begin(), got.begin() + static_cast<long>(c.expected.size()), e),
                      got.begin() + static_cast<long>(c.expected.size()))
                << e[0] << " " << e[1] << " " << e[2] << " not among the first lines:\n" << run.out;
        }
        const auto rows = run.rows();
        if (!c.absolute) {
            EXPECT_GT(toDouble(rows[1][2]), -0.9) << "without --abs the inverted copy is not second";
        }
    }
}

TEST(Ncc, MinScoreCutsTheListWhereTheScoresFallBelowIt) {
    ScratchDir dir;
    IMGGRY image = roughGrey(80, 100, 6);
    const IMGGRY templ = cut(image, 30, 40, 9, 9);
    imp(image, dir.file("image.pgm"));
    imp(templ, dir.file("templ.pgm"));
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "--abs" : "signed");
        // The image has 80 * 100 = 8000 positions, so a top of 100000 never cuts the list and the
        // full run can serve as the reference for each floor.
        std::vector<std::string> all{"ncc", dir.file("image.pgm"), dir.file("templ.pgm"), "--top", "100000"};
        if (absolute) all.push_back("--abs");
        const Outcome everything = ocelo(all, dir);
        ASSERT_EQ(everything.status, 0) << describe(everything);
        const auto every = everything.rows();
        for (const char* floor : {"0.3", "0.5", "0.999"}) {
            SCOPED_TRACE(floor);
            std::vector<std::string> args = all;
            args.insert(args.end(), {"--min-score", floor});
            const Outcome run = ocelo(args, dir);
            ASSERT_EQ(run.status, 0) << describe(run);
            // The same greedy list, cut where the scores fall below the floor.
            std::vector<std::vector<std::string>> expected;
            for (const auto& f : every) {
                // The floor applies to the value used for ranking: with --abs a printed -0.6
                // passes a floor of 0.5, while in the signed list it is dropped.
                const double s = absolute ? std::fabs(toDouble(f[2])) : toDouble(f[2]);
                if (s >= std::atof(floor)) expected.push_back(f);
            }
            // Rows are compared as printed text and in order, so the floor may only shorten the
            // list, never reorder it or change a score. The template was cut from the image, so
            // its own place scores 1 and survives even the 0.999 floor.
            EXPECT_EQ(run.rows(), expected);
            EXPECT_FALSE(expected.empty());
        }
    }
}

}  // namespace

namespace {

// A round template pasted over rough ground: the ground under its masked
// corners still counts in the window's statistics, so even the exact
// place scores below 1.
TEST(Ncc, APerfectMaskedMatchScoresBelowOne) {
    ScratchDir dir;
    IMGGRY image = roughGrey(60, 80, 8);
    IMGGRY templ = roughGrey(15, 15, 9);
    // Pixels farther than 7.5 from the centre (7, 7) become 0, which --mask leaves out. In the top
    // row columns 5 to 9 stay, as column 5 lies about 7.28 away, and column 4 goes at about 7.62.
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            if (std::hypot(i - 7, j - 7) > 7.5) templ(i, j) = 0;
    paste(image, templ, 20, 30, false, true);
    imp(image, dir.file("image.pgm"));
    imp(templ, dir.file("templ.pgm"));
    const Outcome run = ocelo({"ncc", dir.file("image.pgm"), dir.file("templ.pgm"), "--mask", "--top", "1"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_EQ(run.rows().size(), 1u);
    // The 15 x 15 window pasted at (20, 30) has its centre at 20 + 7 = 27 and 30 + 7 = 37. The
    // place must be exact even though the score is not 1.
    EXPECT_EQ(run.rows()[0][0], "27");
    EXPECT_EQ(run.rows()[0][1], "37");
    EXPECT_LT(toDouble(run.rows()[0][2]), 0.99);
    // The lower bound shows that the disc still dominates the score: the ground in the corners
    // weakens the match without hiding it.
    EXPECT_GT(toDouble(run.rows()[0][2]), 0.5);
}

}  // namespace
