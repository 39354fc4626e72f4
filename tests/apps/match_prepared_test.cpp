// ncc over many scenes prepares its template once per scene size that
// several scenes share: every scene's scores (written with --out as floats)
// and matches are those of the scene run alone, to the bit, for 8-bit and
// deep scenes, with and without a mask image, named as arguments or listed.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// One row of the scene table: the file to write, its size and its depth. Scenes with equal rows
// and cols form the groups that can share a prepared template.
struct SceneFile {
    std::string name;
    int rows, cols;
    bool deep;  // 16-bit PNG: the float path
};

// Three scenes of one size, two of another, one alone, and a 16-bit pair.
const SceneFile kScenes[] = {
    {"a1.pgm", 48, 60, false}, {"b1.pgm", 37, 41, false}, {"a2.pgm", 48, 60, false}, {"c.pgm", 50, 50, false},
    {"b2.pgm", 37, 41, false}, {"a3.pgm", 48, 60, false}, {"d1.png", 40, 45, true},  {"d2.png", 40, 45, true},
};

// Writes the scenes and returns their full paths in table order, the order in which the runs must
// report them.
std::vector<std::string> writeScenes(const ScratchDir& dir) {
    std::vector<std::string> names;
    // The first scene gets seed 30 at 48 x 60, and the test cuts its template from a picture made
    // with those same numbers. Change them in both places, or the template no longer occurs in
    // a1.pgm.
    unsigned seed = 30;
    for (const SceneFile& s : kScenes) {
        const IMGGRY grey = roughGrey(s.rows, s.cols, seed++);
        const std::string name = dir.file(s.name);
        if (s.deep) {
            // The values reach at most 255 * 251 + 44 = 64049, which fits 16 bits. Adding the
            // column gives them detail that a reduction to 8 bits would lose.
            cv::Mat deep(s.rows, s.cols, CV_16U);
            for (int i = 0; i < s.rows; ++i)
                for (int j = 0; j < s.cols; ++j) deep.at<uint16_t>(i, j) = static_cast<uint16_t>(grey(i, j) * 251 + j);
            cv::imwrite(name, deep);
        } else {
            imp(grey, name);
        }
        names.push_back(name);
    }
    return names;
}

TEST(MatchPrepared, EveryScenesScoresAndMatchesAreThoseOfTheSceneAlone) {
    ScratchDir dir;
    const std::vector<std::string> scenes = writeScenes(dir);
    // The 9 x 11 patch starts at row 10, column 12 of a1.pgm, so that scene contains an exact
    // copy.
    imp(cut(roughGrey(48, 60, 30), 10, 12, 9, 11), dir.file("t.pgm"));
    IMGGRY holes(9, 11);
    // Every fifth element from the third on is 0, which makes 20 holes among the 99. The mask has
    // the template's size.
    for (int k = 0; k < holes.total(); ++k) holes.data()[k] = k % 5 == 2 ? 0 : 255;
    imp(holes, dir.file("holes.pgm"));
    std::ofstream(dir.file("list.txt")) << [&] {
        std::string text;
        for (const std::string& n : scenes) text += n + "\n";
        return text;
    }();

    // Each pass writes the same file names again, so the runs alone must come first in it to renew
    // what the batch runs are compared with.
    for (const std::vector<std::string>& rule : {std::vector<std::string>{}, {"--mask"},
                                                 {"--mask-image", dir.file("holes.pgm")}}) {
        SCOPED_TRACE(rule.empty() ? "no mask" : rule[0]);
        std::string expected;
        for (const std::string& n : scenes) {
            std::vector<std::string> args{"ncc", n, dir.file("t.pgm"), "--top", "3", "--out", dir.file("alone-{}.mat")};
            args.insert(args.end(), rule.begin(), rule.end());
            const Outcome alone = ocelo(args, dir);
            ASSERT_EQ(alone.status, 0) << describe(alone);
            for (const auto& f : alone.rows()) expected += n + " " + f[0] + " " + f[1] + " " + f[2] + "\n";
        }
        // The list run leaves the thread count at its default while the other asks for three, so
        // the comparison also covers scenes sharing a prepared template across threads.
        std::vector<std::string> listed{"ncc", dir.file("t.pgm"), "--list", dir.file("list.txt"), "--top", "3",
                                        "--out", dir.file("listed-{}.mat")};
        std::vector<std::string> named{"ncc"};
        named.insert(named.end(), scenes.begin(), scenes.end());
        named.insert(named.end(), {dir.file("t.pgm"), "--top", "3", "--out", dir.file("named-{}.mat"), "--threads",
                                   "3"});
        // args is a copy, so the mask options are added to this run only.
        for (std::vector<std::string> args : {listed, named}) {
            args.insert(args.end(), rule.begin(), rule.end());
            const Outcome run = ocelo(args, dir);
            ASSERT_EQ(run.status, 0) << describe(run);
            EXPECT_EQ(run.out, expected);
        }
        for (const SceneFile& s : kScenes) {
            const std::string stem = std::string(s.name).substr(0, std::string(s.name).find('.'));
            const std::string alone = slurp(dir.file("alone-" + stem + ".mat"));
            // An empty reference would prove nothing, since two empty results also compare equal.
            ASSERT_FALSE(alone.empty()) << s.name;
            // Whole files are compared as bytes, with no tolerance: a score differing in its last
            // bit fails.
            EXPECT_EQ(slurp(dir.file("listed-" + stem + ".mat")), alone) << s.name;
            EXPECT_EQ(slurp(dir.file("named-" + stem + ".mat")), alone) << s.name;
        }
    }
}

}  // namespace
