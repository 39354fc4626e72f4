// Outputs never replace inputs, nor each other: an output that is one of
// the run's inputs (the same file, through links too, or the same path when
// it does not exist yet) is refused with status 2 unless --force, two
// outputs that would be one file are refused before any work, naming both
// inputs, and {} is replaced for one input as for many. FIFOs and devices
// are written into and never refused.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "apps/cli_support.h"
#include "common/file_mode.h"

namespace {

using namespace clitest;

struct Files {
    ScratchDir dir;
    Files() {
        IMGGRY scene = roughGrey(40, 50, 1);
        imp(scene, dir.file("scene.pgm"));
        zkImp(cut(scene, 10, 12, 9, 9), dir.file("patch.png"));
        for (const char* sub : {"d1", "d2", "out"}) ::mkdir(dir.file(sub).c_str(), 0700);
        imp(scene, dir.file("d1/x.pgm"));
        imp(roughGrey(40, 50, 2), dir.file("d2/x.pgm"));
    }
    std::string operator()(const std::string& name) const { return dir.file(name); }
};

std::vector<std::string> withCanny(std::vector<std::string> args) {
    for (const char* a : {"--low", "50", "--high", "150"}) args.push_back(a);
    return args;
}

TEST(Outputs, AnOutputThatIsAnInputIsRefusedUnlessForced) {
    const Files f;
    ASSERT_EQ(::symlink(f("patch.png").c_str(), f("link.png").c_str()), 0);
    ASSERT_EQ(::symlink(f("d1").c_str(), f("d1link").c_str()), 0);
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string replaced;  // the input that would be lost
        bool changes;          // whether the forced run changes its bytes
    };
    const Case cases[] = {
        {"the template as the score map", {"ncc", f("scene.pgm"), f("patch.png"), "--out", f("patch.png")},
         f("patch.png"), true},
        {"the template through a link", {"ncc", f("scene.pgm"), f("patch.png"), "--draw", f("link.png")},
         f("patch.png"), true},
        {"the scene through a linked directory", {"gauss", f("d1/x.pgm"), "--sigma", "1", "--out", f("d1link/x.pgm")},
         f("d1/x.pgm"), true},
        {"each input its own edges", withCanny({"canny", f("d1/x.pgm"), "--out", f("d1/{}.pgm")}), f("d1/x.pgm"),
         true},
        {"convert onto itself", {"convert", f("scene.pgm"), f("scene.pgm")}, f("scene.pgm"), false},
        {"the kernel of conv", {"conv", f("scene.pgm"), f("patch.png"), "--out", f("patch.png")}, f("patch.png"),
         true},
    };
    // A new file would get 0644: a replaced input keeps its own 0640.
    const testcommon::ScopedUmask umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(::chmod(c.replaced.c_str(), 0640), 0);
        const std::string before = slurp(c.replaced);
        const Outcome refused = ocelo(c.args, f.dir);
        EXPECT_EQ(refused.status, 2) << describe(refused);
        EXPECT_TRUE(holdsAll(refused.err, {"is the input", "--force"})) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(slurp(c.replaced) == before) << "the input is as it was";

        std::vector<std::string> forced = c.args;
        forced.push_back("--force");
        const Outcome replaced = ocelo(forced, f.dir);
        EXPECT_EQ(replaced.status, 0) << describe(replaced);
        if (c.changes) {
            EXPECT_TRUE(slurp(c.replaced) != before) << "--force lets the output replace it";
        }
        EXPECT_EQ(testcommon::modeOf(c.replaced), 0640u) << "the replaced file keeps its mode";
        // Put the input back for the next case.
        std::ofstream(c.replaced, std::ios::binary) << before;
    }
    // The link is followed and kept.
    struct stat info {};
    ASSERT_EQ(::lstat(f("link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(Outputs, TwoOutputsOfOneNameAreRefusedBeforeAnyWork) {
    const Files f;
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::vector<std::string> named;  // in the message
    };
    const Case cases[] = {
        {"one name from two directories", withCanny({"canny", f("d1/x.pgm"), f("d2/x.pgm"), "--out", f("out/{}.pbm")}),
         {"d1/x.pgm", "d2/x.pgm", "out/x.pbm", "rename one"}},
        {"a pattern without {}", withCanny({"canny", f("scene.pgm"), f("d1/x.pgm"), "--out", f("out/edges.pbm")}),
         {"scene.pgm", "d1/x.pgm", "{}"}},
        {"the map and the drawing", {"ncc", f("scene.pgm"), f("patch.png"), "--out", f("out/m.png"), "--draw",
                                     f("out/m.png")},
         {"--out", "--draw", "out/m.png"}},
        {"the drawing over the template numbers",
         {"multncc", f("scene.pgm"), f("patch.png"), f("patch.png"), "--out", f("out/best.img"), "--draw",
          f("out/best-template.img")},
         {"template numbers", "--draw", "best-template.img"}},
        {"two images to standard output", withCanny({"canny", f("scene.pgm"), f("d1/x.pgm"), "--out", "-",
                                                     "--format", "pbm"}),
         {"standard output"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome run = ocelo(c.args, f.dir);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), c.named)) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Before any work: nothing was written.
    EXPECT_TRUE(std::filesystem::is_empty(f("out")));
}

TEST(Outputs, BracesAreReplacedForOneInputAsForMany) {
    const Files f;
    const Outcome one = ocelo(withCanny({"canny", f("d1/x.pgm"), "--out", f("out/{}-edges.pbm")}), f.dir);
    ASSERT_EQ(one.status, 0) << describe(one);
    EXPECT_TRUE(std::filesystem::exists(f("out/x-edges.pbm")));
    EXPECT_FALSE(std::filesystem::exists(f("out/{}-edges.pbm")));

    const Outcome two = ocelo(
        {"ncc", f("scene.pgm"), f("d2/x.pgm"), f("patch.png"), "--out", f("out/{}.img"), "--draw", f("out/{}.png")},
        f.dir);
    ASSERT_EQ(two.status, 0) << describe(two);
    for (const char* made : {"out/scene.img", "out/scene.png", "out/x.img", "out/x.png"}) {
        EXPECT_TRUE(std::filesystem::exists(f(made))) << made;
    }
}

TEST(Outputs, AFifoOrADeviceIsWrittenIntoNeverRefused) {
    const Files f;
    const std::string fifo = f("edges.pbm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(fifo); });
    const Outcome into_fifo = ocelo(withCanny({"canny", f("scene.pgm"), "--out", fifo}), f.dir);
    reader.join();
    ASSERT_EQ(into_fifo.status, 0) << describe(into_fifo);
    EXPECT_EQ(received.substr(0, 3), "P4\n") << "the edges went into the FIFO";

    // /dev/null twice, and as the name of an input's output: nothing is lost.
    const Outcome null = ocelo(
        {"ncc", f("scene.pgm"), f("patch.png"), "--out", "/dev/null", "--draw", "/dev/null", "--format", "png"},
        f.dir);
    EXPECT_NE(null.status, 2) << describe(null);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO stays a FIFO";
}

}  // namespace
