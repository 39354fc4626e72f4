// --max-memory: one option of every subcommand, setting the library's limit
// for the run. An input whose planned need passes it is refused before it
// is read, as its own failure (status 1, nothing written for it), while the
// others go on; just above the need it runs. The library's own refusal is
// told in English too.
#include <cmath>

#include "apps/memory_support.h"

namespace {

using namespace clitest;

// Checks the usage line, the option's help line and the refusal of bad values for each subcommand.
TEST(MaxMemory, EverySubcommandTakesItAndListsItInItsUsageAndHelp) {
    ScratchDir dir;
    // Neither file is ever created. A bad limit must therefore be reported as a usage error before
    // any input is opened, or the run would fail over the missing file instead.
    const std::string a = dir.file("a.png"), b = dir.file("b.png");
    // Each subcommand with arguments it takes, so that only the limit is wrong.
    const std::vector<std::vector<std::string>> commands{
        {"ncc", a, b},
        {"multncc", a, b},
        {"conv", a, b},
        {"spomf", a, b},
        {"canny", a, "--low", "1", "--high", "2"},
        {"gauss", a, "--sigma", "1", "--out", b},
        {"circles", a, "--rmin", "1", "--rmax", "2"},
        {"pyramid", a, "--out", b},
        {"p2i", a, "1", "1"},
        {"convert", a, b},
        {"info", a},
        {"show", a},
        {"demo", dir.file("pictures")},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const Outcome help = ocelo({command[0], "--help"}, dir);
        ASSERT_EQ(help.status, 0) << describe(help);
        EXPECT_NE(firstLine(help.out).find("[--max-memory MiB]"), std::string::npos) << firstLine(help.out);
        // The leading line break and two blanks tie the match to an entry of the option list, so a
        // mention inside other text does not count.
        EXPECT_NE(help.out.find("\n  --max-memory M "), std::string::npos) << help.out;
        // ncc is given all four bad values: zero, a negative number, a fraction and a word. The
        // other subcommands are given 0 only.
        const bool every_kind = command[0] == "ncc";
        for (const char* bad : {"0", "-3", "1.5", "lots"}) {
            if (!every_kind && std::string(bad) != "0") continue;
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--max-memory", bad});
            const Outcome run = ocelo(args, dir);
            // Status 2 marks a wrong command line, as against the status 1 of an input refused for
            // its size.
            EXPECT_EQ(run.status, 2) << bad << "\n" << describe(run);
            EXPECT_NE(firstLine(run.err).find("--max-memory must"), std::string::npos) << run.err;
        }
    }
}

// The limit as a refusal states it: tenths below 10 MiB.
std::string limitText(int mebibytes) { return std::to_string(mebibytes) + (mebibytes < 10 ? ".0" : "") + " MiB"; }

// One subcommand with its arguments as a pattern. The test puts real paths in place of the capital
// words and passes every other word on unchanged.
struct Refusal {
    const char* sub;
    std::vector<std::string> args;  // "IMAGE" the input, "OUT" its output (or "")
    // The part of the refusal that tells what the memory was wanted for. It depends on the
    // arguments: radii 5 to 30 make the 26 of the circles case.
    const char* doing;              // in the sentence
    // "IMAGE" is 400 x 500 noise, "LARGE" 1200 x 1200, "DISCS" 300 x 300 discs.
};

// The need is not written down here but read from a first refusal, so the test follows a change in
// a subcommand's plan and checks only that the limit takes effect at the stated number.
TEST(MaxMemory, EveryReadingSubcommandRefusesJustBelowItsPlanAndRunsJustAbove) {
    ScratchDir dir;
    writeNoise(dir.file("scene.png"), 400, 500, 1, 1);
    writeNoise(dir.file("large.png"), 1200, 1200, 1, 5);
    writeDiscs(dir.file("discs.pgm"), 300, 300);
    writeNoise(dir.file("t.png"), 21, 21, 1, 2);
    writeNoise(dir.file("u.png"), 21, 21, 1, 3);
    writeTextMatrix(dir.file("k.txt"), 15, 15, 4);
    const std::string t = dir.file("t.png"), u = dir.file("u.png");
    const Refusal cases[] = {
        {"ncc", {"IMAGE", t, "--out", "OUT.png"}, "to read and score"},
        {"multncc", {"IMAGE", t, u, "--draw", "OUT.png"}, "to read and score"},
        {"conv", {"IMAGE", dir.file("k.txt"), "--out", "OUT.img"}, "to read and convolve"},
        {"spomf", {"IMAGE", t, "--out", "OUT.img"}, "to read and filter"},
        {"canny", {"IMAGE", "--low", "50", "--high", "150", "--out", "OUT.pbm"}, "to read and find edges"},
        {"gauss", {"IMAGE", "--sigma", "2", "--out", "OUT.png"}, "to read and smooth"},
        {"circles", {"DISCS", "--rmin", "5", "--rmax", "30", "--out", "OUT.png"}, "to read and search 26 radii"},
        {"pyramid", {"IMAGE", "--out", "OUT.png"}, "to read and lay out"},
        {"p2i", {"LARGE", "10", "10"}, "to read and lay out"},
        {"convert", {"IMAGE", "OUT.pgm"}, "to read and convert"},
        {"info", {"IMAGE"}, "to read,"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.sub);
        // The subcommand's name is part of the output's name, so the cases cannot find each
        // other's files.
        const std::string out = dir.file(std::string("out-") + c.sub);
        std::string image, written;  // the input, the output
        std::vector<std::string> args{c.sub};
        for (const std::string& word : c.args) {
            if (word == "IMAGE" || word == "LARGE" || word == "DISCS") {
                image = dir.file(word == "IMAGE" ? "scene.png" : word == "LARGE" ? "large.png" : "discs.pgm");
                args.push_back(image);
            } else if (word.rfind("OUT", 0) == 0) {
                // Only "OUT" is replaced and the rest of the word stays: "OUT.png" for ncc becomes
                // out-ncc.png in the scratch directory.
                written = out + word.substr(3);
                args.push_back(written);
            } else {
                args.push_back(word);
            }
        }
        // Runs the case under the given limit. The output of the run before is removed first, so
        // that a file found afterwards was written by this run; p2i and info name no output and
        // have nothing to remove.
        auto limited = [&](int mebibytes) {
            std::vector<std::string> all = args;
            all.insert(all.end(), {"--max-memory", std::to_string(mebibytes)});
            if (!written.empty()) std::remove(written.c_str());
            return ocelo(all, dir);
        };
        // A limit of 1 MiB is meant to be too small for every case, so that the refusal states the
        // need.
        const Outcome probe = limited(1);
        const double need = refusedNeedMiB(probe.err);
        // Above 1.0 the rounded-up need is at least 2, which keeps the limit one below it at 1 or
        // more, a value the option accepts.
        ASSERT_GT(need, 1.0) << describe(probe);
        // Limits are whole MiB, so the need is rounded up: one of 12.3 has to be refused at 12 and
        // accepted at 13.
        const int fits = static_cast<int>(std::ceil(need));

        const Outcome below = limited(fits - 1);
        EXPECT_EQ(below.status, 1) << describe(below);
        EXPECT_TRUE(holdsAll(firstLine(below.err),
                             {std::string("ocelo ") + c.sub + ": " + image + ": the image", " would need ",
                              c.doing, "more than the memory limit of " + limitText(fits - 1) + " (--max-memory)"}))
            << below.err;
        // The refusal goes to standard error alone; no partial result may have been printed before
        // it.
        EXPECT_TRUE(below.out.empty()) << below.out;
        if (!written.empty()) {
            EXPECT_FALSE(std::filesystem::exists(written)) << "written although refused";
        }

        const Outcome above = limited(fits);
        EXPECT_EQ(above.status, 0) << describe(above);
        if (!written.empty()) {
            EXPECT_TRUE(std::filesystem::exists(written));
        }
    }
}

TEST(MaxMemory, ARefusedInputFailsAloneAndTheOthersGoOn) {
    ScratchDir dir;
    writeNoise(dir.file("small1.png"), 200, 200, 1, 1);
    writeNoise(dir.file("large.png"), 1500, 1500, 1, 2);
    writeNoise(dir.file("small2.png"), 200, 300, 1, 3);
    writeNoise(dir.file("t.png"), 15, 15, 1, 4);
    const std::vector<std::string> scenes{dir.file("small1.png"), dir.file("large.png"), dir.file("small2.png")};
    // The limit separates the scenes clearly. Scores of 4 bytes for 1500 x 1500 pixels take
    // 9,000,000 bytes, more than the 8,388,608 of 8 MiB, while 200 x 300 pixels need only 240,000
    // for theirs. With --template the remaining names are all scenes.
    std::vector<std::string> args{"ncc", "--template", dir.file("t.png"), "--threads", "3", "--max-memory", "8",
                                  "--out", dir.file("{}-scores.png")};
    // The large scene stands in the middle, so the run has to get past its refusal to reach the
    // last one.
    args.insert(args.end(), scenes.begin(), scenes.end());
    const Outcome run = ocelo(args, dir);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_TRUE(holdsAll(firstLine(run.err), {"ocelo ncc: " + scenes[1] + ": the image (1500 x 1500 png) would need",
                                              "more than the memory limit of 8.0 MiB (--max-memory)"}))
        << run.err;
    const auto rows = run.rows();
    ASSERT_EQ(rows.size(), 10u) << run.out;  // five matches of each small scene
    // With several scenes the first field is the scene's name. The first and last rows show that
    // the output keeps the order given, even with three threads.
    EXPECT_EQ(rows.front()[0], scenes[0]);
    EXPECT_EQ(rows.back()[0], scenes[2]);
    EXPECT_TRUE(std::filesystem::exists(dir.file("small1-scores.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("small2-scores.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("large-scores.png")));

    // --json: the refused input's error, the others' planned needs.
    args.push_back("--json");
    const Outcome json = ocelo(args, dir);
    EXPECT_EQ(json.status, 1) << describe(json);
    EXPECT_NE(json.out.find("\"error\": \"the image (1500 x 1500 png) would need"), std::string::npos) << json.out;
    const std::vector<uint64_t> planned = plannedBytes(json.out);
    // Only the two scenes that ran carry a planned need; the refused one has an error in its
    // place.
    ASSERT_EQ(planned.size(), 2u) << json.out;
    for (uint64_t bytes : planned) EXPECT_LE(bytes, 8 * kMiB);
}

// The refusal must name the 1500 x 1500 template although the 2000 x 2000 scene is too large as
// well, which shows that the template is checked first.
TEST(MaxMemory, TemplatesArePlannedBeforeTheyAreRead) {
    ScratchDir dir;
    writeNoise(dir.file("scene.png"), 2000, 2000, 1, 1);
    writeNoise(dir.file("t.png"), 1500, 1500, 1, 2);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ncc", dir.file("scene.png"), dir.file("t.png")},
          std::vector<std::string>{"multncc", dir.file("scene.png"), dir.file("t.png"), dir.file("t.png")}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all = args;
        // At one byte a pixel the template already takes 2,250,000 bytes, and 2 MiB is 2,097,152.
        all.insert(all.end(), {"--max-memory", "2", "--json"});
        const Outcome run = ocelo(all, dir);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {"ocelo " + args[0] + ": the ", "(1500 x 1500 png",
                                                  "would need", "to read, more than the memory limit of 2.0 MiB"}))
            << run.err;
        // The run's own failure: one document, no inputs.
        EXPECT_NE(run.out.find("\"inputs\": []"), std::string::npos) << run.out;
    }
}

TEST(MaxMemory, TheLibrarysOwnRefusalIsToldInEnglish) {
    // The demo makes its scene itself, so that only the library checks it.
    ScratchDir dir;
    const Outcome run = ocelo({"demo", dir.file("pictures"), "--max-memory", "1"}, dir);
    EXPECT_EQ(run.status, 1) << describe(run);
    // The English sentence has to come with the library's own Portuguese message, which begins at
    // "(Erro ", so the original text stays available.
    EXPECT_TRUE(holdsAll(firstLine(run.err), {"ocelo demo: not enough memory: ", " would need ",
                                              "more than the memory limit of 1.0 MiB (--max-memory) (Erro ",
                                              ": memoria insuficiente: precisa de "}))
        << run.err;
}

}  // namespace
