// ocelo ncc and multncc print the library's matches (zkCasamentos on the
// scores the command computes, signed by zkSinaisCasamentos with --abs),
// line for line, for a table of options; --subpixel positions with
// decimals, as JSON numbers, following a smooth image moved by fractions;
// duplicates dropped across templates; --min-distance's range.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// A scene of rough detail holding its three templates (the second and third
// pasted inverted) and a weaker copy of the first.
struct Scene {
    IMGGRY image = roughGrey(110, 140, 11);
    I3DGRY stack{3, 13, 11};

    // paste overwrites what lies there, and the four patches do not overlap. The inverted ones
    // correlate at about -1, so the --abs cases have strong matches that a signed search passes
    // over.
    Scene() {
        for (int k = 0; k < 3; ++k) stack(k) = roughGrey(13, 11, 40 + k);
        paste(image, stack(0), 10, 15);
        paste(image, stack(1), 50, 90, true);
        paste(image, stack(2), 80, 20, true);
        IMGGRY weaker = stack(0);
        // Inverts 24 of the 143 pixels, at 0, 6, ... 138, and keeps the rest, which gives the
        // first template a second peak lower than 1.
        for (int k = 0; k < weaker.total(); k += 6) weaker.data()[k] = static_cast<uint8_t>(255 - weaker.data()[k]);
        paste(image, weaker, 8, 100);
    }

    void write(const ScratchDir& dir) const {
        imp(image, dir.file("scene.pgm"));
        for (int k = 0; k < 3; ++k) imp(stack(k), dir.file("t" + std::to_string(k) + ".pgm"));
    }
};

// Two paths: the first template alone, or the best of the whole stack at each pixel. busca must
// hold the template's size already. In the stacked path absolute also goes to zkMultNCC, and
// zkSinaisCasamentos then puts the signs on the matches in found.
std::vector<CASAMENTO> libraryMatches(const Scene& s, bool stacked, const BUSCA_CASAMENTOS& busca, bool mask) {
    if (!stacked) return zkCasamentos(zkNCC(s.image, s.stack(0), mask), busca);
    IMGFLT best;
    IMGSHT which;
    zkMultNCC(s.image, s.stack, best, which, busca.absolute, mask);
    std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
    if (busca.absolute) zkSinaisCasamentos(s.image, s.stack, mask, found);
    return found;
}

TEST(MatchFinder, TheCommandPrintsTheLibrarysMatches) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    // options and busca say the same thing twice, once to the command and once to the library, so
    // a change to one needs the same change to the other.
    struct Case {
        const char* what;
        bool stacked;
        std::vector<std::string> options;
        BUSCA_CASAMENTOS busca;  // template size set below
        bool mask;
    };
    // Starts from the library's default search, so a case names just the fields it changes. The
    // first case changes none and so holds the command's defaults to the library's.
    const auto with = [](auto change) {
        BUSCA_CASAMENTOS b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {"ncc, defaults", false, {}, with([](BUSCA_CASAMENTOS&) {}), false},
        {"ncc --top 40", false, {"--top", "40"}, with([](BUSCA_CASAMENTOS& b) { b.top = 40; }), false},
        {"ncc --abs --border", false, {"--abs", "--border", "--top", "12"},
         with([](BUSCA_CASAMENTOS& b) { b.absolute = b.border = true, b.top = 12; }), false},
        {"ncc --min-distance --mask", false, {"--min-distance", "30.5", "--top", "30", "--mask"},
         with([](BUSCA_CASAMENTOS& b) { b.min_distance = 30.5, b.top = 30; }), true},
        {"ncc --subpixel --min-score", false, {"--subpixel", "--min-score", "0.2", "--top", "50"},
         with([](BUSCA_CASAMENTOS& b) { b.subpixel = true, b.min_score = 0.2f, b.top = 50; }), false},
        {"multncc", true, {"--top", "20"}, with([](BUSCA_CASAMENTOS& b) { b.top = 20; }), false},
        {"multncc --abs", true, {"--abs", "--top", "20"}, with([](BUSCA_CASAMENTOS& b) { b.absolute = true, b.top = 20; }),
         false},
        {"multncc --abs --subpixel --border --mask", true, {"--abs", "--subpixel", "--border", "--mask", "--top", "25"},
         with([](BUSCA_CASAMENTOS& b) { b.absolute = b.subpixel = b.border = true, b.top = 25; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{c.stacked ? "multncc" : "ncc", dir.file("scene.pgm"), dir.file("t0.pgm")};
        if (c.stacked) args.insert(args.end(), {dir.file("t1.pgm"), dir.file("t2.pgm")});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        BUSCA_CASAMENTOS busca = c.busca;
        busca.template_rows = 13;
        busca.template_cols = 11;
        const std::vector<CASAMENTO> expected = libraryMatches(s, c.stacked, busca, c.mask);
        const auto rows = run.rows();
        ASSERT_EQ(rows.size(), expected.size()) << run.out;
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(rows[k].size(), c.stacked ? 4u : 3u);
            // Three printed decimals are off by at most half of 0.001, hence 5e-4. Whole-pixel
            // positions are compared as text, so "16.000" in place of "16" would fail.
            if (busca.subpixel) {
                EXPECT_NEAR(toDouble(rows[k][0]), expected[k].row, 5e-4);
                EXPECT_NEAR(toDouble(rows[k][1]), expected[k].col, 5e-4);
            } else {
                EXPECT_EQ(rows[k][0], std::to_string(static_cast<int>(expected[k].row)));
                EXPECT_EQ(rows[k][1], std::to_string(static_cast<int>(expected[k].col)));
            }
            EXPECT_NEAR(toDouble(rows[k][2]), expected[k].score, 1e-6);
            if (c.stacked) {
                EXPECT_EQ(toInt(rows[k][3]), expected[k].templ);
            }
        }
    }
}

// The picture of a smooth function, sampled at (top + i, left + j).
IMGGRY smoothPicture(int rows, int cols, double top, double left) {
    // The terms add up to no less than 28 and no more than 258, so the clamp is needed before the
    // cast to 8 bits. The waves come round again; the bump at (50, 60) sets one place apart.
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const double y = top + i, x = left + j;
            const double v = 128 + 60 * std::sin(y / 5.0) * std::cos(x / 7.0) + 40 * std::cos((x + y) / 11.0) +
                             30 * std::exp(-((y - 50) * (y - 50) + (x - 60) * (x - 60)) / 50.0);
            image(i, j) = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
        }
    return image;
}

TEST(MatchFinder, SubpixelPositionsFollowAMoveByAFractionAndAreJsonNumbers) {
    ScratchDir dir;
    // The template: the picture at rows 40 ... 64, columns 50 ... 74; the
    // scene moved by (0.3, -0.35), so the anchor (12, 12) lies over
    // (52.3, 61.65).
    imp(smoothPicture(25, 25, 40, 50), dir.file("templ.pgm"));
    // Scene pixel (i, j) shows the picture at (i - 0.3, j + 0.35), so what the template has at row
    // 52, column 62 appears at 52.3, 61.65: the offsets passed have the opposite sign of the move.
    imp(smoothPicture(110, 130, -0.3, 0.35), dir.file("scene.pgm"));
    const Outcome run = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--subpixel", "--top", "1"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    const auto rows = run.rows();
    ASSERT_EQ(rows.size(), 1u) << run.out;
    // The tolerance is smaller than the moves of 0.3 and 0.35, so a position left at 52 or 62
    // would fail.
    EXPECT_NEAR(toDouble(rows[0][0]), 52.3, 0.1);
    EXPECT_NEAR(toDouble(rows[0][1]), 61.65, 0.1);
    // "52.300" has 6 characters and its point at index 2, which leaves 4: the point and three
    // digits.
    EXPECT_EQ(rows[0][0].size() - rows[0][0].find('.'), 4u) << "three decimals: " << rows[0][0];
    // Without --subpixel: the whole numbers of the same match.
    const Outcome whole = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--top", "1"}, dir);
    ASSERT_EQ(whole.status, 0) << describe(whole);
    EXPECT_EQ(whole.rows()[0][0], "52");
    EXPECT_EQ(whole.rows()[0][1], "62");

    const Outcome json =
        ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--subpixel", "--top", "1", "--json"}, dir);
    ASSERT_EQ(json.status, 0) << describe(json);
    std::ofstream(dir.file("doc.json")) << json.out;
    // The printed texts go in as arguments and are compared with ==, so the JSON numbers must be
    // rounded to the same three decimals and not carry more digits.
    const Outcome read = python(R"(
import json, sys
doc = json.load(open(sys.argv[1]))
result = doc['inputs'][0]['results'][0]
print(type(result['row']).__name__, type(result['col']).__name__,
      result['row'] == float(sys.argv[2]), result['col'] == float(sys.argv[3]), doc['parameters']['subpixel'])
)",
                                {dir.file("doc.json"), rows[0][0], rows[0][1]}, dir);
    ASSERT_EQ(read.status, 0) << describe(read);
    EXPECT_EQ(read.out, "float float True True True\n");
}

TEST(MatchFinder, MultnccDropsDuplicatesAcrossTemplates) {
    // Two templates cut one pixel apart from the same place: each scores 1
    // at its own anchor, one pixel from the other's. Only the first stays;
    // a copy of the second pasted elsewhere is found on its own.
    ScratchDir dir;
    IMGGRY scene = roughGrey(90, 120, 12);
    // Both are cut before b is pasted. The centre of 15 x 13 is 7 down and 6 across, which puts
    // the anchors at (37, 46), (37, 47) and, for the pasted copy, (60 + 7, 90 + 6) = (67, 96).
    const IMGGRY a = cut(scene, 30, 40, 15, 13), b = cut(scene, 30, 41, 15, 13);
    paste(scene, b, 60, 90);
    imp(scene, dir.file("scene.pgm"));
    imp(a, dir.file("a.pgm"));
    imp(b, dir.file("b.pgm"));
    const Outcome run =
        ocelo({"multncc", dir.file("scene.pgm"), dir.file("a.pgm"), dir.file("b.pgm"), "--min-score", "0.99"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines;
    for (const auto& f : run.rows()) lines.push_back(f[0] + " " + f[1] + " " + f[3]);
    // Exact copies tie at about 1, so their order in the output is not relied on.
    std::sort(lines.begin(), lines.end());
    // (37, 46) is a's and b's at once (b's anchor over (37, 47) drops).
    EXPECT_EQ(lines, (std::vector<std::string>{"37 46 0", "67 96 1"})) << run.out;
}

TEST(MatchFinder, MinDistanceTakesPixelsFromZeroToAMillion) {
    ScratchDir dir;
    imp(roughGrey(40, 50, 1), dir.file("scene.pgm"));
    imp(roughGrey(7, 7, 2), dir.file("templ.pgm"));
    struct Bad {
        const char* value;
        const char* message;
    };
    // -1 and 1000001 lie just past the two ends. C's number parsing accepts "nan" and "inf", so
    // those two check that the command turns them away with a message of their own.
    const Bad bad[] = {{"-1", "--min-distance must lie in 0 ... 1000000, not -1"},
                       {"1000001", "--min-distance must lie in 0 ... 1000000, not 1000001"},
                       {"nan", "--min-distance must be a number, not 'nan'"},
                       {"inf", "--min-distance must be a number, not 'inf'"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.value);
        const Outcome run = ocelo({"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--min-distance", b.value}, dir);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {b.message})) << run.err;
    }
    // The upper end itself is allowed. The scene's diagonal is about 64 pixels, so after the first
    // match no place is far enough, although --top 9 has room for more.
    const Outcome far = ocelo(
        {"ncc", dir.file("scene.pgm"), dir.file("templ.pgm"), "--min-distance", "1000000", "--top", "9"}, dir);
    ASSERT_EQ(far.status, 0) << describe(far);
    EXPECT_EQ(far.rows().size(), 1u) << "nothing else lies a million pixels away";
}

}  // namespace
