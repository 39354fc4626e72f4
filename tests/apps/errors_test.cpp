// What the command says when it cannot do what was asked: usage errors
// (status 2, the message and the subcommand's usage on standard error) and
// failures (status 1, the library's or OpenCV's message), and the help.
#include "apps/cli_support.h"

namespace {

using namespace clitest;

const char* const kSubcommands[] = {"ncc",     "multncc", "conv", "spomf",   "canny", "gauss", "circles",
                                    "pyramid", "p2i",     "convert", "info", "show",  "demo"};

TEST(Help, EverySubcommandHasItsOwn) {
    ScratchDir dir;
    const Outcome list = ocelo({"--help"}, dir);
    ASSERT_EQ(list.status, 0) << describe(list);
    for (const char* name : kSubcommands) {
        SCOPED_TRACE(name);
        EXPECT_NE(list.out.find(std::string("  ") + name + " "), std::string::npos) << list.out;
        const Outcome help = ocelo({name, "--help"}, dir);
        EXPECT_EQ(help.status, 0) << describe(help);
        EXPECT_EQ(help.out.rfind(std::string("usage: ocelo ") + name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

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
     "ocelo ncc: no such file: @/none.pgm (Erro le: arquivo inexistente: @/none.pgm)"},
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
    {"format nobody writes", {"convert", "@/img.pgm", "@/o.unknown"}, 1,
     "ocelo convert: no image format is known for this file name's suffix (OpenCV: "},
    {"template without contrast", {"ncc", "@/img.pgm", "@/flat.pgm"}, 1, "the template has no contrast"},
    {"no edges to vote", {"circles", "@/flat.pgm", "--rmin", "3", "--rmax", "5"}, 1, "no circle"},
    {"point outside the layout", {"p2i", "@/img.pgm", "25", "0"}, 1, "is not in any level"},
};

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
        if (b.status == 2 && !args.empty() && run.err.find("unknown subcommand") == std::string::npos) {
            EXPECT_NE(run.err.find("\nusage: ocelo " + args[0] + " "), std::string::npos) << run.err;
        }
    }
}

}  // namespace
