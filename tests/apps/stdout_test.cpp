// Every write to standard output is checked, and so is its closing: a full
// disk, a closed descriptor or a pipe nobody reads ends the run with status
// 1 and the system's reason, for every subcommand that prints, the help and
// the version included. A pipe closed by its reader ends the run by SIGPIPE,
// as GNU tools do, unless SIGPIPE is ignored: then the reason is "Broken
// pipe".
#include <signal.h>
#include <unistd.h>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// "@" stands for the scratch directory.
std::vector<std::string> expanded(const std::vector<std::string>& args, const ScratchDir& dir) {
    std::vector<std::string> result;
    for (std::string a : args) {
        for (size_t at; (at = a.find('@')) != std::string::npos;) a.replace(at, 1, dir.path().string());
        result.push_back(a);
    }
    return result;
}

void writeFiles(const ScratchDir& dir) {
    IMGGRY scene = roughGrey(60, 80, 1);
    drawDisc(scene, 30, 40, 12, 230);
    imp(scene, dir.file("scene.pgm"));
    imp(cut(scene, 10, 12, 9, 9), dir.file("patch.pgm"));
    imp(cut(scene, 30, 30, 9, 9), dir.file("other.pgm"));
}

// Every subcommand that prints something on standard output.
const std::vector<std::vector<std::string>> kPrinting = {
    {"--version"},
    {"--help"},
    {"help", "ncc"},
    {"ncc", "--help"},
    {"show", "--help"},
    {"ncc", "@/scene.pgm", "@/patch.pgm"},
    {"ncc", "@/scene.pgm", "@/patch.pgm", "--json"},
    {"ncc", "@/scene.pgm", "@/patch.pgm", "--pretty"},
    {"multncc", "@/scene.pgm", "@/patch.pgm", "@/other.pgm"},
    {"conv", "@/scene.pgm", "@/patch.pgm"},
    {"spomf", "@/scene.pgm", "@/patch.pgm", "--json"},
    {"canny", "@/scene.pgm", "--low", "50", "--high", "150"},
    {"gauss", "@/scene.pgm", "--sigma", "2", "--out", "@/smooth.pgm"},
    {"circles", "@/scene.pgm", "--rmin", "8", "--rmax", "16"},
    {"pyramid", "@/scene.pgm", "--out", "@/layout.pgm"},
    {"p2i", "@/scene.pgm", "10", "90"},
    {"info", "@/scene.pgm"},
    {"info", "@/scene.pgm", "--json"},
    {"convert", "@/scene.pgm", "-", "--format", "png"},
    {"gauss", "@/scene.pgm", "--sigma", "2", "--out", "-", "--format", "pgm"},
    {"demo", "@/demo"},
};

TEST(StandardOutput, AFullDiskEndsEveryRunWithStatusOneAndTheReason) {
    ScratchDir dir;
    writeFiles(dir);
    for (const std::vector<std::string>& args : kPrinting) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        Setting full;
        full.output = "/dev/full";
        const Outcome run = ocelo(expanded(args, dir), dir, full);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_NE(run.err.find("cannot write to standard output: No space left on device"), std::string::npos)
            << run.err;
    }
}

TEST(StandardOutput, AClosedDescriptorOrPipeIsReported) {
    ScratchDir dir;
    writeFiles(dir);
    const std::vector<std::string> args = expanded({"ncc", "@/scene.pgm", "@/patch.pgm", "--top", "3"}, dir);
    {
        // A descriptor open for reading only: every write fails as on a
        // closed standard output.
        const int read_only = ::open("/dev/null", O_RDONLY);
        Setting closed;
        closed.output_fd = read_only;
        const Outcome run = ocelo(args, dir, closed);
        ::close(read_only);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_NE(run.err.find("cannot write to standard output: Bad file descriptor"), std::string::npos) << run.err;
    }
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);  // nobody reads
        Setting piped;
        piped.output_fd = ends[1];
        if (ignored) piped.ignored_signals = {SIGPIPE};
        const Outcome run = ocelo(args, dir, piped);
        ::close(ends[1]);
        if (ignored) {
            EXPECT_EQ(run.status, 1) << describe(run);
            EXPECT_NE(run.err.find("cannot write to standard output: Broken pipe"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, 128 + SIGPIPE) << describe(run);
        }
    }
}

}  // namespace
