// ncc over a list of scenes all of one size scores them with the prepared
// template while keeping the library's work blocks between scenes, as many
// scenes at once as it has planned lanes for. Every scene's matches and
// scores are those of the scene run alone, to the bit, at any thread
// count; under a small limit the run takes fewer lanes (its kept memory
// shrinks), still gives the same output and stays within the limit.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "apps/memory_support.h"

namespace {

using namespace clitest;

std::string listOf(const ScratchDir& dir, const std::vector<std::string>& names) {
    const std::string list = dir.file("list.txt");
    std::ofstream out(list);
    for (const std::string& n : names) out << n << "\n";
    return list;
}

std::string stem(const std::string& path) {
    const std::string base = path.substr(path.find_last_of('/') + 1);
    return base.substr(0, base.find('.'));
}

struct Form {
    const char* what;
    bool deep;                      // 16-bit PNG scenes: the float path
    std::vector<std::string> rule;  // the mask options; MASK stands for the mask image
};

TEST(MatchOneSize, EveryScenesMatchesAndScoresAreThoseOfTheSceneAloneAtAnyThreadCount) {
    ScratchDir dir;
    IMGGRY holes(9, 11);
    for (int k = 0; k < holes.total(); ++k) holes.data()[k] = k % 5 == 2 ? 0 : 255;
    imp(holes, dir.file("holes.pgm"));
    const Form forms[] = {
        {"8-bit", false, {}},
        {"8-bit, --mask", false, {"--mask"}},
        {"8-bit, --mask-image", false, {"--mask-image", "MASK"}},
        {"16-bit", true, {}},
        {"16-bit, --mask-image", true, {"--mask-image", "MASK"}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        std::vector<std::string> scenes;
        for (unsigned k = 0; k < 6; ++k) {
            const IMGGRY grey = roughGrey(52, 61, 40 + k);
            const std::string name = dir.file("s" + std::to_string(k) + (form.deep ? ".png" : ".pgm"));
            if (form.deep) {
                cv::Mat deep(52, 61, CV_16U);
                for (int i = 0; i < 52; ++i)
                    for (int j = 0; j < 61; ++j) deep.at<uint16_t>(i, j) = static_cast<uint16_t>(grey(i, j) * 249 + i);
                cv::imwrite(name, deep);
            } else {
                imp(grey, name);
            }
            scenes.push_back(name);
        }
        imp(cut(roughGrey(52, 61, 40), 20, 25, 9, 11), dir.file("t.pgm"));
        std::vector<std::string> rule = form.rule;
        for (std::string& word : rule) word = word == "MASK" ? dir.file("holes.pgm") : word;

        std::string expected;
        for (const std::string& n : scenes) {
            std::vector<std::string> args{"ncc", n, dir.file("t.pgm"), "--top", "3", "--subpixel", "--out",
                                          dir.file("alone-{}.mat")};
            args.insert(args.end(), rule.begin(), rule.end());
            const Outcome alone = ocelo(args, dir);
            ASSERT_EQ(alone.status, 0) << describe(alone);
            ASSERT_EQ(alone.rows().size(), 3u) << alone.out;
            for (const auto& f : alone.rows()) expected += n + " " + f[0] + " " + f[1] + " " + f[2] + "\n";
        }
        const std::string list = listOf(dir, scenes);
        for (const char* threads : {"1", "4", "8"}) {
            SCOPED_TRACE(std::string("--threads ") + threads);
            std::vector<std::string> args{"ncc", dir.file("t.pgm"), "--list", list, "--top", "3", "--subpixel",
                                          "--out", dir.file("listed-{}.mat"), "--threads", threads};
            args.insert(args.end(), rule.begin(), rule.end());
            const Outcome run = ocelo(args, dir);
            ASSERT_EQ(run.status, 0) << describe(run);
            EXPECT_EQ(run.out, expected);
            for (const std::string& n : scenes) {
                const std::string alone = slurp(dir.file("alone-" + stem(n) + ".mat"));
                ASSERT_FALSE(alone.empty()) << n;
                EXPECT_EQ(slurp(dir.file("listed-" + stem(n) + ".mat")), alone) << n;
            }
        }
    }
}

// Runs ncc over the list with --json: its output without the memory
// figures (which follow the lanes taken), and the figure of each input.
struct ListRun {
    Measured measured;
    std::string results;
    std::vector<uint64_t> planned;
};

ListRun runList(const std::vector<std::string>& scenes, const std::string& templ, const std::string& limit,
                const ScratchDir& dir) {
    std::vector<std::string> args{"ncc", "--template", templ, "--top", "2", "--threads", "8"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    if (!limit.empty()) args.insert(args.end(), {"--max-memory", limit});
    ListRun run;
    run.measured = measuredOcelo(args, dir);
    run.results = run.measured.run.out;
    args.push_back("--json");
    run.planned = plannedBytes(ocelo(args, dir).out);
    return run;
}

TEST(MatchOneSize, UnderASmallLimitFewerScenesAreScoredAtOnceWithTheSameResultsWithinTheLimit) {
    ScratchDir dir;
    writeNoise(dir.file("t.png"), 31, 31, 1, 5);
    std::vector<std::string> scenes;
    for (int k = 0; k < 8; ++k) {
        scenes.push_back(dir.file("scene" + std::to_string(k) + ".png"));
        writeNoise(scenes.back(), 1024, 1024, 1, static_cast<unsigned>(60 + k));
    }
    const ListRun unlimited = runList(scenes, dir.file("t.png"), "", dir);
    ASSERT_EQ(unlimited.measured.run.status, 0) << describe(unlimited.measured.run);
    ASSERT_EQ(unlimited.planned.size(), 8u);
    // One scene alone: its own need and the template's, no prepared
    // template, no lanes.
    const std::vector<uint64_t> alone =
        plannedBytes(ocelo({"ncc", scenes[0], dir.file("t.png"), "--top", "2", "--json"}, dir).out);
    ASSERT_EQ(alone.size(), 1u);
    Measured baseline = measuredOcelo({"ncc", dir.file("t.png"), dir.file("t.png"), "--threads", "8"}, dir);
    if (canMeasurePeaks()) {
        std::printf("one size: no limit, held %.1f MiB\n",
                    static_cast<double>(unlimited.measured.peak - baseline.peak) / kMiB);
    }
    // Ten scenes' needs leave room beside the prepared template for a lane
    // or two and some scenes at once; three, for the prepared template but no
    // lane (the work blocks given back as each call ends): what each input
    // counts as the run's shrinks with the limit.
    uint64_t kept_before = unlimited.planned[0];
    for (const double times : {10.0, 3.0}) {
        const std::string limit = std::to_string(static_cast<uint64_t>(times * static_cast<double>(alone[0])) / kMiB);
        SCOPED_TRACE("--max-memory " + limit);
        const ListRun limited = runList(scenes, dir.file("t.png"), limit, dir);
        ASSERT_EQ(limited.measured.run.status, 0) << describe(limited.measured.run);
        EXPECT_EQ(limited.results, unlimited.results);
        ASSERT_EQ(limited.planned.size(), 8u);
        EXPECT_LT(limited.planned[0], kept_before) << "the run kept as many lanes as with more memory";
        kept_before = limited.planned[0];
        if (!canMeasurePeaks()) continue;
        ASSERT_GT(limited.measured.peak, baseline.peak);
        const double held = static_cast<double>(limited.measured.peak - baseline.peak) / kMiB;
        std::printf("one size: limit %s MiB, held %.1f MiB\n", limit.c_str(), held);
        EXPECT_LE(held, std::stod(limit));
    }
}

}  // namespace
