// Standard input, FIFOs and devices as inputs: --list - reads the names
// from standard input (which then cannot also be an image), --template
// makes every argument a scene, and a copy of a stream has no name in
// TMPDIR at any moment and stops at the readers' cap.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

struct Scenes {
    ScratchDir dir;
    IMGGRY templ = roughGrey(9, 9, 7);
    Scenes() {
        for (int k = 0; k < 3; ++k) {
            IMGGRY scene = roughGrey(40, 50, 10 + k);
            paste(scene, templ, 5 + 7 * k, 8 + 9 * k);
            imp(scene, dir.file("scene" + std::to_string(k) + ".pgm"));
        }
        imp(templ, dir.file("templ.pgm"));
        std::ofstream(dir.file("names.txt")) << dir.file("scene0.pgm") << "\n# a comment\n\n"
                                             << dir.file("scene1.pgm") << "\n" << dir.file("scene2.pgm") << "\n";
    }
    std::string operator()(const std::string& name) const { return dir.file(name); }
};

TEST(StandardInput, ListDashReadsTheNamesFromStandardInput) {
    const Scenes s;
    const Outcome named =
        ocelo({"ncc", s("scene0.pgm"), s("scene1.pgm"), s("scene2.pgm"), s("templ.pgm"), "--top", "1"}, s.dir);
    ASSERT_EQ(named.status, 0) << describe(named);
    ASSERT_EQ(named.rows().size(), 3u);
    // Each scene's best position is where the template was pasted.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(named.rows()[k][1], std::to_string(5 + 7 * k + 4));
        EXPECT_EQ(named.rows()[k][2], std::to_string(8 + 9 * k + 4));
    }
    const Outcome listed = ocelo({"ncc", "--list", "-", s("templ.pgm"), "--top", "1"}, s.dir, Setting(s("names.txt")));
    ASSERT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, named.out);
    const Outcome canny =
        ocelo({"canny", "--list", "-", "--low", "50", "--high", "150"}, s.dir, Setting(s("names.txt")));
    ASSERT_EQ(canny.status, 0) << describe(canny);
    EXPECT_EQ(canny.rows().size(), 3u);

    // Standard input holds the names: no image can come from it too.
    std::ofstream(s("with-dash.txt")) << s("scene0.pgm") << "\n-\n";
    const std::vector<std::vector<std::string>> twice = {
        {"ncc", "--list", "-", "-", "--top", "1"},
        {"ncc", "--list", "-", "--template", "-"},
        {"canny", "--list", "-", "-", "--low", "50", "--high", "150"},
        {"multncc", "--list", "-", "-"},
    };
    for (const std::vector<std::string>& args : twice) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const Outcome run = ocelo(args, s.dir, Setting(s("names.txt")));
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {"--list -", "standard input"})) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const Outcome listed_dash = ocelo({"ncc", "--list", "-", s("templ.pgm")}, s.dir, Setting(s("with-dash.txt")));
    EXPECT_EQ(listed_dash.status, 2) << describe(listed_dash);
    // A list that cannot be read says why.
    const Outcome missing = ocelo({"ncc", "--list", s("none.txt"), s("templ.pgm")}, s.dir);
    EXPECT_EQ(missing.status, 1) << describe(missing);
    EXPECT_TRUE(holdsAll(missing.err, {"--list", "none.txt", "No such file or directory"})) << missing.err;
}

TEST(StandardInput, TemplateMakesEveryArgumentAScene) {
    const Scenes s;
    const Outcome last =
        ocelo({"ncc", s("scene0.pgm"), s("scene1.pgm"), s("scene2.pgm"), s("templ.pgm"), "--top", "2"}, s.dir);
    ASSERT_EQ(last.status, 0) << describe(last);
    const Outcome given = ocelo(
        {"ncc", "--template", s("templ.pgm"), s("scene0.pgm"), s("scene1.pgm"), s("scene2.pgm"), "--top", "2"}, s.dir);
    ASSERT_EQ(given.status, 0) << describe(given);
    EXPECT_EQ(given.out, last.out);
    // One scene is a scene, not a template: the run is that scene's alone.
    const Outcome one = ocelo({"ncc", s("scene1.pgm"), "--template", s("templ.pgm"), "--top", "1"}, s.dir);
    ASSERT_EQ(one.status, 0) << describe(one);
    EXPECT_EQ(one.out, "16 21 1.000000\n");
    // With --list, no argument is needed at all; as xargs gives them.
    const Outcome listed = ocelo({"ncc", "--template", s("templ.pgm"), "--list", s("names.txt"), "--top", "2"}, s.dir);
    ASSERT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, last.out);
    const Outcome none = ocelo({"ncc", "--template", s("templ.pgm")}, s.dir);
    EXPECT_EQ(none.status, 2) << describe(none);
    EXPECT_NE(none.err.find("no input image"), std::string::npos) << none.err;
}

TEST(StandardInput, AStreamReadsAsTheFileItCopies) {
    // The copy has no suffix: whatever the library or the command would
    // decide by a file's suffix must come out the same from its bytes.
    ScratchDir dir;
    IMGFLT values(6, 7);
    for (int k = 0; k < values.total(); ++k) values.data()[k] = 0.5f * k - 3.25f;
    for (const char* name : {"values.img", "values.txt", "values.mat"}) imp(values, dir.file(name));
    imp(roughGrey(6, 7, 1), dir.file("grey.pgm"));
    zkImp(roughGrey(6, 7, 1), dir.file("grey.png"));
    std::ofstream(dir.file("values.csv")) << "1.5,2,3\n4,5,6.25\n";
    imp(roughGrey(3, 3, 2), dir.file("kernel.pgm"));
    for (const char* name : {"values.img", "values.txt", "values.mat", "values.csv", "grey.pgm", "grey.png"}) {
        SCOPED_TRACE(name);
        const Outcome file = ocelo({"conv", dir.file(name), dir.file("kernel.pgm"), "--mode", "f"}, dir);
        ASSERT_EQ(file.status, 0) << describe(file);
        const Outcome stream =
            ocelo({"conv", "-", dir.file("kernel.pgm"), "--mode", "f"}, dir, Setting(dir.file(name)));
        ASSERT_EQ(stream.status, 0) << describe(stream);
        EXPECT_EQ(stream.out, file.out);
        const Outcome info = ocelo({"info", "-"}, dir, Setting(dir.file(name)));
        EXPECT_EQ(info.out, ocelo({"info", dir.file(name)}, dir).out);
    }
}

// The entries of a directory, for counting what a run left there.
std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// The targets of a process's descriptors that lie in `dir`.
std::vector<std::string> descriptorsInto(pid_t pid, const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(e.path(), ignored).string();
        if (target.rfind(dir + "/", 0) == 0) found.push_back(target);
    }
    return found;
}

TEST(StandardInput, TheCopyOfAStreamHasNoNameWhileItIsMade) {
    const Scenes s;
    const std::string tmp = s("tmp");
    ::mkdir(tmp.c_str(), 0700);
    imp(roughGrey(600, 800, 3), s("large.pgm"));
    const std::string bytes = slurp(s("large.pgm"));
    const std::string fifo = s("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Setting setting(fifo, {"TMPDIR=" + tmp});
    const Running running = startProgram(oceloArgv({"info", "-"}), s.dir, setting);
    {
        std::ofstream writer(fifo, std::ios::binary);
        writer.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        writer.flush();
        // The command copies what has come so far into its scratch file:
        // its descriptor leads into TMPDIR while no name there does.
        std::vector<std::string> copies;
        for (int wait = 0; wait < 1000 && copies.empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            copies = descriptorsInto(running.pid, tmp);
        }
        ASSERT_EQ(copies.size(), 1u) << "the copy is open";
        EXPECT_NE(copies[0].find("(deleted)"), std::string::npos) << copies[0];
        EXPECT_TRUE(entriesOf(tmp).empty()) << "no name in TMPDIR";
        writer.write(bytes.data() + bytes.size() / 2, static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
    }
    const Outcome run = finish(running);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, "600 800 grey 1 1 8 no pgm\n");
    EXPECT_TRUE(entriesOf(tmp).empty());
}

TEST(StandardInput, AStreamLargerThanTheReadersTakeIsRefusedAtTheirCap) {
    ScratchDir dir;
    const std::string tmp = dir.file("tmp");
    ::mkdir(tmp.c_str(), 0700);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "/dev/zero"}, std::vector<std::string>{"info", "-"}}) {
        SCOPED_TRACE(args[1]);
        const Outcome run = ocelo(args, dir, Setting("/dev/zero", {"TMPDIR=" + tmp}));
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {args[1] == "-" ? "(stdin)" : "/dev/zero",
                                                  "larger than any image", "2 GiB and 1 MiB"}))
            << run.err;
        EXPECT_TRUE(entriesOf(tmp).empty());
    }
}

}  // namespace
