// What the command says when it cannot do what was asked: usage errors
// (status 2, the message and the subcommand's usage on standard error) and
// failures (status 1, the library's or OpenCV's message), and the help.
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>

#include "apps/cli_support.h"
#include "ocelo/draw.h"  // the command's, under apps/

namespace {

using namespace clitest;

// Drives the built command through its help texts and its ways of failing, judging each run by
// exit status, standard output and standard error. This list feeds both help tests: one checks the
// form of each text, the other extracts the examples and runs them through a shell among prepared
// files. The error tests work from a table of bad calls and from damaged images. Files have to be
// in the scratch directory before the command starts, and a subcommand added here needs its
// example files written too.
const char* const kSubcommands[] = {"ncc",     "multncc", "conv", "spomf",   "canny", "gauss", "circles",
                                    "pyramid", "p2i",     "convert", "info", "show",  "demo"};

TEST(Help, EverySubcommandHasItsOwn) {
    ScratchDir dir;
    const Outcome list = ocelo({"--help"}, dir);
    ASSERT_EQ(list.status, 0) << describe(list);
    for (const char* name : kSubcommands) {
        SCOPED_TRACE(name);
        // The spaces on both sides keep a short name from matching inside a longer one: "conv" is
        // not satisfied by the entry for "convert".
        EXPECT_NE(list.out.find(std::string("  ") + name + " "), std::string::npos) << list.out;
        const Outcome help = ocelo({name, "--help"}, dir);
        EXPECT_EQ(help.status, 0) << describe(help);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(help.out.rfind(std::string("usage: ocelo ") + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

// The lines after "examples:" at the end of a help text.
std::vector<std::string> examplesOf(const std::string& help) {
    // The last heading is taken, and the newline before it makes it a line of its own. Without one
    // the list is empty, which the caller's minimum of two examples reports.
    const size_t at = help.rfind("\nexamples:\n");
    if (at == std::string::npos) return {};
    std::vector<std::string> lines;
    // 11 is the length of the heading with its two newlines, so reading starts at the first
    // example.
    std::istringstream rest(help.substr(at + 11));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    return lines;
}

// The files the examples name, in `dir`.
void writeExampleFiles(const ScratchDir& dir) {
    IMGGRY scene = roughGrey(120, 160, 1);
    imp(scene, dir.file("x.pgm"));
    zkImp(scene, dir.file("scene.png"));
    // The templates are cut from the scene itself, so the matching examples have an exact
    // occurrence to find.
    zkImp(cut(scene, 30, 40, 15, 15), dir.file("patch.png"));
    zkImp(cut(scene, 60, 80, 15, 15), dir.file("a.png"));
    zkImp(cut(scene, 20, 100, 15, 15), dir.file("b.png"));
    ::mkdir(dir.file("shots").c_str(), 0700);
    zkImp(scene, dir.file("shots/one.png"));
    zkImp(roughGrey(120, 160, 2), dir.file("shots/two.png"));
    IMGGRY image = roughGrey(480, 640, 3);
    // The noise blocks alone hold no deliberate circle; this disc supplies one of radius 30.
    drawDisc(image, 200, 300, 30, 240);
    zkImp(image, dir.file("image.png"));
    zkImp(image, dir.file("scan.png"));
    zkImp(cli::toColour(image), dir.file("photo.jpg"));
    zkImp(cli::toColour(image), dir.file("in.tga"));
    zkImp(brightDiscs(), dir.file("coins.jpg"));
    IMGFLT values(20, 30);
    values.fill(0.5f);
    imp(values, dir.file("file.mat"));
    std::ofstream(dir.file("kernel.csv")) << "1,2,1\n2,4,2\n1,2,1\n";
    // Deep files for the float path, and masks of the templates' size.
    cv::Mat deep(120, 160, CV_16U), real(120, 160, CV_32F);
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 160; ++j) {
            // The largest possible product, 255 * 251 = 64005, still fits in 16 bits.
            deep.at<uint16_t>(i, j) = static_cast<uint16_t>(scene(i, j) * 251);
            real.at<float>(i, j) = scene(i, j) / 255.0f;
        }
    cv::imwrite(dir.file("frame16.tif"), deep);
    // cv::Rect takes x before y, so this is row 30, column 40, the same place as patch.png.
    cv::imwrite(dir.file("patch16.tif"), deep(cv::Rect(40, 30, 15, 15)));
    cv::imwrite(dir.file("frame.pfm"), real);
    IMGGRY mask = flatGrey(15, 15, 255);
    // Clears the first row and first column, 29 of the 225 pixels, so the mask really leaves
    // something out.
    for (int k = 0; k < 15; ++k) mask(k, 0) = mask(0, k) = 0;
    zkImp(mask, dir.file("patch-mask.png"));
    zkImp(mask, dir.file("mask.png"));
}

// The subcommands share one directory and run in list order, so a file written by one example is
// still there for later ones.
TEST(Help, EachEndsWithExamplesThatRunAsWritten) {
    ScratchDir dir;
    writeExampleFiles(dir);
    // The examples call plain "ocelo", so the directory of the built tool goes first in PATH and
    // the shell finds this build before an installed one.
    const std::string tool_dir = std::filesystem::path(OCELO_TOOL).parent_path().string();
    const char* path = std::getenv("PATH");
    for (const char* name : kSubcommands) {
        SCOPED_TRACE(name);
        const Outcome help = ocelo({name, "--help"}, dir);
        ASSERT_EQ(help.status, 0) << describe(help);
        const std::vector<std::string> examples = examplesOf(help.out);
        EXPECT_GE(examples.size(), 2u) << help.out;
        EXPECT_LE(examples.size(), 3u) << help.out;
        for (const std::string& line : examples) {
            SCOPED_TRACE(line);
            EXPECT_EQ(line.rfind("  ", 0), 0u);
            EXPECT_NE(line.find(std::string("ocelo ") + name), std::string::npos);
            // A window waits for a key: show's examples are not run.
            if (std::string(name) == "show") continue;
            // Examples use relative file names, hence the cd. The PATH entry replaces the
            // inherited one in the child only, with a plain default when the test itself has none.
            const Outcome run = runProgram(
                {"/bin/sh", "-c", "cd '" + dir.path().string() + "' && " + line}, dir,
                Setting("/dev/null", {"PATH=" + tool_dir + ":" + (path ? path : "/usr/bin:/bin")}));
            EXPECT_EQ(run.status, 0) << describe(run);
        }
    }
}

// One call that must fail. The message is matched as a substring, so it may leave out the start or
// the end of the line, and "@" is expanded in it as well as in the arguments.
struct Bad {
    const char* why;
    std::vector<std::string> args;  // "@" stands for the scratch directory
    int status;
    const char* message;  // a part of the first line on standard error
};

// Files the cases refer to: @/img.pgm (20 x 30 grey), @/tiny.pgm (5 x 5),
// @/flat.pgm (20 x 30 of one value), @/junk.pgm (not an image).
const Bad kBad[] = {
    {"no subcommand", {}, 2, "usage: ocelo SUBCOMMAND"},
    {"unknown subcommand", {"frobnicate"}, 2, "ocelo: unknown subcommand 'frobnicate'"},
    {"unknown option", {"ncc", "@/img.pgm", "@/tiny.pgm", "--fast"}, 2, "ocelo ncc: unknown option --fast"},
    {"missing argument", {"ncc", "@/img.pgm"}, 2, "ocelo ncc: expected at least 2 arguments"},
    {"option without its value", {"ncc", "@/img.pgm", "@/tiny.pgm", "--top"}, 2, "--top needs a value"},
    {"malformed number", {"ncc", "@/img.pgm", "@/tiny.pgm", "--top", "3x"}, 2, "--top must be an integer, not '3x'"},
    {"bad mode", {"conv", "@/img.pgm", "@/tiny.pgm", "--mode", "x", "--out", "@/o.txt"}, 2, "--mode must be f, s or v"},
    {"required option missing", {"canny", "@/img.pgm", "--low", "1", "--out", "@/o.pbm"}, 2, "--high is required"},
    {"malformed thresholds", {"circles", "@/img.pgm", "--rmin", "3", "--rmax", "5", "--canny", "10"}, 2,
     "--canny takes T1,T2"},
    {"malformed point", {"p2i", "@/img.pgm", "1", "two"}, 2, "COL must be an integer, not 'two'"},
    {"missing file", {"ncc", "@/none.pgm", "@/tiny.pgm"}, 1,
     "ocelo ncc: no such file: @/none.pgm: No such file or directory (Erro le: arquivo inexistente (No such file or directory): @/none.pgm)"},
    {"unreadable file", {"info", "@/junk.pgm"}, 1, "ocelo info: not an image: @/junk.pgm (Erro le:"},
    {"template stack of two sizes", {"multncc", "@/img.pgm", "@/tiny.pgm", "@/img.pgm"}, 1,
     "ocelo multncc: the templates must all be of one size: @/img.pgm is 20 x 30, but @/tiny.pgm is 5 x 5"},
    {"valid part of a smaller image", {"conv", "@/tiny.pgm", "@/img.pgm", "--mode", "v", "--out", "@/o.txt"}, 1,
     "at least as large as the second in both sizes (Erro zkConvV: A menor que B)"},
    {"radius range upside down", {"circles", "@/img.pgm", "--rmin", "9", "--rmax", "4"}, 2,
     "--rmin (9) must not exceed --rmax (4)"},
    {"aperture OpenCV refuses", {"canny", "@/img.pgm", "--low", "1", "--high", "2", "--aperture", "4", "--out",
                                 "@/o.pbm"},
     2, "ocelo canny: --aperture must be 3, 5 or 7, not 4"},
    {"format that is no suffix", {"convert", "@/img.pgm", "-", "--format", "../o.png"}, 2,
     "--format takes a suffix such as png or pgm, not '../o.png'"},
    {"format nobody writes", {"convert", "@/img.pgm", "@/o.unknown"}, 1,
     "ocelo convert: no image format is known for this file name's suffix (OpenCV: "},
    {"template without contrast", {"ncc", "@/img.pgm", "@/flat.pgm"}, 1, "the template has no contrast"},
    {"no edges to vote", {"circles", "@/flat.pgm", "--rmin", "3", "--rmax", "5"}, 1, "no circle"},
    {"point outside the layout", {"p2i", "@/img.pgm", "25", "0"}, 1, "is not in any level"},
};

// Each replacement restarts the search from the beginning, so the scratch path must not contain
// "@" itself or the loop would not end.
std::string expand(const std::string& word, const ScratchDir& dir) {
    std::string result = word;
    for (size_t at; (at = result.find('@')) != std::string::npos;) {
        result.replace(at, 1, dir.path().string());
    }
    return result;
}

TEST(Errors, UsageErrorsAndFailuresHaveTheirStatusAndMessage) {
    ScratchDir dir;
    imp(roughGrey(20, 30, 1), dir.file("img.pgm"));
    imp(roughGrey(5, 5, 2), dir.file("tiny.pgm"));
    imp(flatGrey(20, 30, 77), dir.file("flat.pgm"));
    {
        // The inner block closes the stream, which puts the text on disk before the command reads
        // it.
        std::ofstream junk(dir.file("junk.pgm"));
        junk << "not an image\n";
    }
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.why);
        std::vector<std::string> args;
        for (const std::string& a : b.args) args.push_back(expand(a, dir));
        const Outcome run = ocelo(args, dir);
        EXPECT_EQ(run.status, b.status) << describe(run);
        EXPECT_EQ(run.out, "") << "nothing on standard output";
        const std::string first = run.err.substr(0, run.err.find('\n'));
        EXPECT_NE(first.find(expand(b.message, dir)), std::string::npos) << run.err;
        // A usage error also shows the subcommand's usage after the message. Two cases have no
        // such text: a call without arguments, where args[0] does not exist, and an unknown
        // subcommand.
        if (b.status == 2 && !args.empty() && run.err.find("unknown subcommand") == std::string::npos) {
            EXPECT_NE(run.err.find("\nusage: ocelo " + args[0] + " "), std::string::npos) << run.err;
        }
    }
}

TEST(Errors, TheLibrariesOwnLinesStayOffStandardError) {
    // Files on which libpng and OpenCV print lines of their own: a PNG whose
    // ICC profile libpng finds wrong, and files cut short.
    ScratchDir dir;
    // The 200 zero bytes stand where a profile should be, while the pixels stay valid, so the file
    // must still be readable with status 0.
    const Outcome written = python(R"(
import sys
import numpy
from PIL import Image
Image.fromarray(numpy.full((8, 8), 100, numpy.uint8)).save(sys.argv[1] + '/profile.png', icc_profile=b'\0' * 200)
)",
                                   {dir.path().string()}, dir);
    ASSERT_EQ(written.status, 0) << describe(written);
    const IMGGRY image = roughGrey(30, 40, 1);
    zkImp(image, dir.file("whole.png"));
    imp(image, dir.file("whole.pgm"));
    const std::string png = slurp(dir.file("whole.png")), pgm = slurp(dir.file("whole.pgm"));
    // The first 100 bytes keep the start of the file, so the format is recognised and reading
    // fails later, in the data. Each temporary stream closes at the end of its statement, before
    // the command runs.
    std::ofstream(dir.file("cut.png"), std::ios::binary) << png.substr(0, 100);
    std::ofstream(dir.file("cut.pgm"), std::ios::binary) << pgm.substr(0, 100);

    const Outcome warned = ocelo({"info", dir.file("profile.png")}, dir);
    EXPECT_EQ(warned.status, 0) << describe(warned);
    EXPECT_EQ(warned.out, "8 8 grey 0 1 8 no png\n");
    EXPECT_EQ(warned.err, "") << "libpng's warning is not the command's";
    for (const char* file : {"cut.png", "cut.pgm"}) {
        for (const char* command : {"info", "convert"}) {
            SCOPED_TRACE(std::string(command) + " " + file);
            std::vector<std::string> args{command, dir.file(file)};
            // Only convert takes an output name; info gets the damaged file alone.
            if (std::string(command) == "convert") args.push_back(dir.file("out.png"));
            const Outcome cut = ocelo(args, dir);
            EXPECT_EQ(cut.status, 1) << describe(cut);
            // One line, the command's own.
            EXPECT_EQ(cut.err.rfind(std::string("ocelo ") + command + ": ", 0), 0u) << cut.err;
            // The first newline must be the last character, so a second line fails. Empty text
            // would pass here, because size() - 1 wraps to npos, but the prefix check above
            // rejects it.
            EXPECT_EQ(cut.err.find('\n'), cut.err.size() - 1) << cut.err;
        }
    }
}

}  // namespace
