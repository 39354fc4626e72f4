// ocelo circles: bright, dark or both kinds of disc, concentric circles
// dropped unless --nested, --min-votes, the radius limit of the image, the
// memory bound, and the arguments it refuses.
#include <algorithm>
#include <cstdlib>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Turns every value v into 255 - v, so 30 becomes 225 and bright discs become dark ones of the
// same place, size and contrast. The tests can therefore look for the same kDiscs in both
// pictures.
IMGGRY negative(const IMGGRY& image) {
    IMGGRY result(image.rows(), image.cols());
    for (int k = 0; k < image.total(); ++k) result.data()[k] = static_cast<uint8_t>(255 - image.data()[k]);
    return result;
}

// True if some output row gives the disc's centre row, centre column and radius, each within 2
// pixels: for a disc at 50, 50 of radius 30, the fields 52 48 31 match and 53 50 30 do not. The
// size test comes first so that short rows are never indexed past their end. A null kind accepts
// rows with or without a fifth column; otherwise there must be exactly five columns and the last
// must equal kind.
bool lists(const std::vector<std::vector<std::string>>& rows, const Disc& d, const char* kind) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& f) {
        return f.size() >= 4 && std::abs(toInt(f[0]) - d.row) <= 2 && std::abs(toInt(f[1]) - d.col) <= 2 &&
               std::abs(toInt(f[2]) - d.radius) <= 2 && (!kind || (f.size() == 5 && f[4] == kind));
    });
}

TEST(Circles, DarkAndBothFindDiscsOfEitherKind) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("bright.pgm"));
    imp(negative(brightDiscs()), dir.file("dark.pgm"));
    struct Case {
        const char* file;
        const char* option;  // "" for none
        bool found;
        const char* kind;  // the fifth column, with --both
    };
    // Each picture is run with the option that suits it and with one that does not. In the cases
    // marked false no disc may be listed at all, so a search that ignored the kind would fail
    // here.
    const Case cases[] = {
        {"bright.pgm", "", true, nullptr},    {"dark.pgm", "", false, nullptr},
        {"dark.pgm", "--dark", true, nullptr}, {"bright.pgm", "--dark", false, nullptr},
        {"dark.pgm", "--both", true, "dark"},  {"bright.pgm", "--both", true, "bright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.option);
        std::vector<std::string> args{"circles", dir.file(c.file), "--rmin", "10", "--rmax", "25", "--top", "2"};
        // An empty option is left out, because pushing it would hand the command an empty argument
        // of its own.
        if (*c.option) args.push_back(c.option);
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        for (const Disc& d : kDiscs) {
            EXPECT_EQ(lists(rows, d, c.kind), c.found) << "disc at " << d.row << "," << d.col << "\n" << run.out;
        }
    }
}

// A bright disc with a brighter disc inside it, as a coin with its inner
// ring: both are circles, but the inner one lies within the outer one.
TEST(Circles, ACircleInsideAStrongerOneIsDroppedUnlessNested) {
    ScratchDir dir;
    IMGGRY image = flatGrey(100, 100, 30);
    drawDisc(image, 50, 50, 30, 150);
    // Going inwards, the grey rises at both rims, by 150 - 30 = 120 at the outer one and by 250 -
    // 150 = 100 at the inner one. Both circles are thus bright discs, found without --dark or
    // --both, and the outer has the stronger edge.
    drawDisc(image, 50, 50, 13, 250);
    imp(zkConvGauss(image, 1.0), dir.file("coin.pgm"));
    const Disc outer{50, 50, 30}, inner{50, 50, 13};
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "--nested" : "default");
        // The radius range 8 to 35 takes in both 13 and 30, and ten rows leave room for the inner
        // circle, so its absence in the default run comes from the dropping and not from the
        // search limits.
        std::vector<std::string> args{"circles", dir.file("coin.pgm"), "--rmin", "8", "--rmax", "35", "--top", "10"};
        if (nested) args.push_back("--nested");
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const auto rows = run.rows();
        EXPECT_TRUE(lists(rows, outer, nullptr)) << run.out;
        EXPECT_EQ(lists(rows, inner, nullptr), nested) << run.out;
        if (!nested) {
            // No circle after the first has its centre within the first's radius.
            for (size_t k = 1; k < rows.size(); ++k) {
                // The distance between the two centres, compared strictly: with a first circle at
                // 50, 50 of radius 30, a later centre at 50, 80 is exactly 30 away and fails,
                // while one at 50, 81 passes.
                const double apart = std::hypot(toInt(rows[k][0]) - toInt(rows[0][0]),
                                                toInt(rows[k][1]) - toInt(rows[0][1]));
                EXPECT_GT(apart, toInt(rows[0][2])) << run.out;
            }
        }
    }
}

// The expected rows come from a run without a vote limit, filtered here, so the test depends on no
// particular vote counts. Both runs keep the same --top, and the comparison covers the order and
// every field of the rows.
TEST(Circles, MinVotesCutsTheListWhereTheVotesFallBelowIt) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("bright.pgm"));
    const std::vector<std::string> base{"circles", dir.file("bright.pgm"), "--rmin", "10", "--rmax", "25"};
    std::vector<std::string> all = base;
    all.insert(all.end(), {"--top", "100"});
    const Outcome everything = ocelo(all, dir);
    ASSERT_EQ(everything.status, 0) << describe(everything);
    for (const char* floor : {"10", "60", "100000"}) {
        SCOPED_TRACE(floor);
        std::vector<std::string> args = all;
        args.insert(args.end(), {"--min-votes", floor});
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        std::vector<std::vector<std::string>> expected;
        for (const auto& f : everything.rows()) {
            // The limit is inclusive: a circle with exactly the given number of votes stays. If
            // none reaches it, the expected list is empty and the run must still end with status
            // 0.
            if (toDouble(f[3]) >= std::atof(floor)) expected.push_back(f);
        }
        EXPECT_EQ(run.rows(), expected);
    }
}

TEST(Circles, RadiiAreLimitedToTheImageAndTheMemoryToTheBound) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("bright.pgm"));  // 120 x 160: radii up to 80
    const std::string image = dir.file("bright.pgm");
    struct Case {
        const char* why;
        std::vector<std::string> options;
        int status;
        std::vector<std::string> words;  // in standard error, or the JSON's
    };
    // Radii 10 ... 80 over 120 x 160 cells of 4 bytes: 71 planes, 5.2 MiB,
    // beside the image, its edges and the transform's list of voting pixels
    // (every pixel, before the edges are known): 6.3 MiB.
    const Case cases[] = {
        {"a huge radius range is cut at half the larger side", {"--rmax", "10000", "--json"}, 0,
         {"\"rmax_searched\": 80"}},
        {"more memory than the limit", {"--rmax", "80", "--max-memory", "6"}, 1,
         {"would need 6.3 MiB", "71 radii", "memory limit of 6.0 MiB (--max-memory)"}},
        {"the limit raised", {"--rmax", "80", "--max-memory", "7"}, 0, {}},
        {"both kinds need twice as much", {"--rmax", "80", "--max-memory", "7", "--both"}, 1, {"would need 12 MiB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args{"circles", image, "--rmin", "10", "--top", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = ocelo(args, dir);
        EXPECT_EQ(run.status, c.status) << describe(run);
        // A successful run is searched on standard output, where the JSON goes, and a refused one
        // only in the first line of standard error. An empty word list leaves just the status to
        // check.
        EXPECT_TRUE(holdsAll(c.status == 0 ? run.out : firstLine(run.err), c.words)) << describe(run);
    }
    // The image allows radii up to 160 / 2 = 80, so cutting --rmax from 90 to 80 would still leave
    // nothing from 81 up. This depends on the picture and not on the arguments alone, hence status
    // 1 and not the 2 of a usage error.
    const Outcome too_large = ocelo({"circles", image, "--rmin", "81", "--rmax", "90"}, dir);
    EXPECT_EQ(too_large.status, 1) << describe(too_large);
    EXPECT_TRUE(holdsAll(too_large.err, {"--rmin 81", "120 x 160", "at most 80"})) << too_large.err;
}

TEST(Circles, ArgumentsTheTransformWouldRefuseAreUsageErrors) {
    ScratchDir dir;
    // The picture is a valid one, so that only the options can cause the refusal.
    imp(brightDiscs(), dir.file("bright.pgm"));
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"--rmin", "20", "--rmax", "10"}, {"--rmin (20) must not exceed --rmax (10)"}},
        {{"--rmin", "10", "--rmax", "20", "--step", "0"}, {"--step must lie in 1 ..."}},
        {{"--rmin", "10", "--rmax", "20", "--step", "-2"}, {"--step must lie in 1 ..."}},
        {{"--rmin", "0", "--rmax", "20"}, {"--rmin must lie in 1 ..."}},
        {{"--rmin", "10", "--rmax", "20", "--min-votes", "-1"}, {"--min-votes must be 0 or more"}},
        {{"--rmin", "10", "--rmax", "20", "--dark", "--both"}, {"--dark and --both"}},
        {{"--rmin", "10", "--rmax", "20", "--max-memory", "0"}, {"--max-memory must lie in 1 ..."}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"circles", dir.file("bright.pgm")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The first expected word names the case, so every entry of this table needs at least one.
        SCOPED_TRACE(c.words[0]);
        const Outcome run = ocelo(args, dir);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), c.words)) << run.err;
        EXPECT_NE(run.err.find("usage: ocelo circles"), std::string::npos) << run.err;
    }
}

TEST(Circles, SeveralImagesArePrefixedWithTheirNames) {
    ScratchDir dir;
    imp(brightDiscs(), dir.file("first.pgm"));
    imp(negative(brightDiscs()), dir.file("second.pgm"));
    // With --both, the dark discs of the second picture are listed too, and the kind column tells
    // the two files' rows apart.
    const std::vector<std::string> options{"--rmin", "10", "--rmax", "25", "--top", "2", "--both"};
    std::string expected;
    for (const char* file : {"first.pgm", "second.pgm"}) {
        std::vector<std::string> args{"circles", dir.file(file)};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome alone = ocelo(args, dir);
        ASSERT_EQ(alone.status, 0) << describe(alone);
        std::istringstream lines(alone.out);
        // A run on a single image prints no name, so the prefix, the full path as given and a
        // space, is added here; getline strips the line end, which is put back.
        for (std::string line; std::getline(lines, line);) expected += dir.file(file) + " " + line + "\n";
    }
    std::vector<std::string> args{"circles", dir.file("first.pgm"), dir.file("second.pgm"), "--out",
                                  dir.file("marked-{}.png")};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome run = ocelo(args, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    // Exact equality also fixes the order, that of the arguments, and shows that --out adds
    // nothing to standard output.
    EXPECT_EQ(run.out, expected);
    // The braces in the --out pattern stand for the input's name without directory or extension:
    // first.pgm gives marked-first.png. Each overlay must be readable and keep the picture's 120
    // rows.
    for (const char* marked : {"marked-first.png", "marked-second.png"}) {
        IMGCOR overlay;
        zkLe(overlay, dir.file(marked));
        EXPECT_EQ(overlay.rows(), 120) << marked;
    }
}

}  // namespace
