// ncc and multncc: template matching by normalised cross-correlation.
#include <string>

#include "commands.h"
#include "detect.h"
#include "draw.h"
#include "output.h"
#include "picture.h"

namespace cli {

namespace {

constexpr int kDefaultTop = 5;
constexpr int kMostTop = 1000000;

void printMatches(const std::vector<Match>& matches, bool with_template, bool pretty) {
    Table table(with_template ? std::vector<std::string>{"row", "col", "score", "template"}
                              : std::vector<std::string>{"row", "col", "score"});
    for (const Match& m : matches) {
        std::vector<std::string> row{integer(m.row), integer(m.col), score(m.score)};
        if (with_template) row.push_back(integer(m.templ));
        table.add(std::move(row));
    }
    table.print(pretty);
}

int runNcc(const Args& args) {
    const int top = args.integer("--top", kDefaultTop, 1, kMostTop);
    const IMGGRY image = readGrey(args.positionals()[0]);
    const IMGGRY templ = readGrey(args.positionals()[1]);
    const IMGFLT scores = zkNCC(image, templ, args.flag("--mask"));
    if (args.has("--out")) zkImp(scoreMap(scores), args.text("--out"));
    const std::vector<Match> matches = bestMatches(scores, templ.rows(), templ.cols(), top);
    if (matches.empty()) throw Failure("no position has a score: the template has no contrast");
    printMatches(matches, false, args.flag("--pretty"));
    return 0;
}

int runMultNcc(const Args& args) {
    const int top = args.integer("--top", kDefaultTop, 1, kMostTop);
    const std::vector<std::string>& names = args.positionals();
    const IMGGRY image = readGrey(names[0]);
    I3DGRY stack;
    for (size_t k = 1; k < names.size(); ++k) {
        IMGGRY templ = readGrey(names[k]);
        if (k == 1) stack.resize(static_cast<int>(names.size()) - 1, templ.rows(), templ.cols());
        // A template of another size makes a plane that zkMultNCC refuses.
        stack(static_cast<int>(k) - 1) = std::move(templ);
    }
    IMGFLT best;
    IMGSHT which;
    zkMultNCC(image, stack, best, which, args.flag("--abs"), args.flag("--mask"));
    if (args.has("--out")) zkImp(scoreMap(best), args.text("--out"));
    const std::vector<Match> matches = bestMatches(best, which, stack.rows(), stack.cols(), top);
    if (matches.empty()) throw Failure("no position has a score: no template has contrast");
    printMatches(matches, true, args.flag("--pretty"));
    return 0;
}

}  // namespace

std::vector<Command> matchCommands() {
    return {
        {"ncc", "the best positions of a template (normalised cross-correlation)",
         "ncc IMAGE TEMPLATE [--mask] [--top K] [--out MAP] [--pretty]",
         "Scores TEMPLATE at every pixel of IMAGE (zkNCC, both read as grey) and prints\n"
         "the K best positions, best first: row col score. A position is the image\n"
         "pixel under the template's anchor pixel (row (Tr-1)/2, column (Tc-1)/2).\n"
         "Positions within half the template's rows and columns of a better one are\n"
         "dropped as duplicates.\n"
         "\n"
         "  --mask     template pixels of value 0 take no part\n"
         "  --top K    how many positions (default 5)\n"
         "  --out MAP  write the score map as a picture: -1 dark blue, 0 white,\n"
         "             +1 dark red, black where the score is undefined\n"
         "  --pretty   aligned columns under a header line",
         Syntax{{{"--mask", false}, {"--top", true}, {"--out", true}, {"--pretty", false}}, 2, 2}, runNcc},
        {"multncc", "the best of several templates at every pixel",
         "multncc IMAGE TEMPLATE... [--abs] [--mask] [--top K] [--out MAP] [--pretty]",
         "Scores every TEMPLATE (all of one size) at every pixel of IMAGE and keeps the\n"
         "best per pixel (zkMultNCC). Prints the K best positions, best first:\n"
         "row col score template, template counting the TEMPLATE arguments from 0.\n"
         "Positions and duplicates as in ocelo ncc.\n"
         "\n"
         "  --abs      compare and keep the absolute scores: a contrast-inverted\n"
         "             copy of a template matches too\n"
         "  --mask     template pixels of value 0 take no part\n"
         "  --top K    how many positions (default 5)\n"
         "  --out MAP  write the best scores as a picture (colours as in ocelo ncc)\n"
         "  --pretty   aligned columns under a header line",
         Syntax{{{"--abs", false}, {"--mask", false}, {"--top", true}, {"--out", true}, {"--pretty", false}}, 2, -1},
         runMultNcc},
    };
}

}  // namespace cli
