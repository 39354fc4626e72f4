// pyramid and p2i: the Gaussian pyramid laid out in one image, and a layout
// point mapped back to its level and full-size pixel.
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "picture.h"
#include "report.h"
#include "streams.h"

namespace cli {

namespace {

int printBoxes(const std::vector<BOX>& boxes, const Args& args, const std::string& name, std::FILE* out) {
    Table table({"level", "row0", "col0", "row1", "col1"});
    for (size_t k = 0; k < boxes.size(); ++k) {
        const BOX& b = boxes[k];
        table.add({integer(static_cast<long long>(k)), integer(b.lin0), integer(b.col0), integer(b.lin1),
                   integer(b.col1)});
    }
    Report report;
    report.command = "pyramid";
    Section s;
    s.file = shownName(name);
    s.table = std::move(table);
    report.sections.push_back(std::move(s));
    return printReport(report, args, out);
}

int runPyramid(const Args& args) {
    const std::string out = args.text("--out");
    const std::string format = args.text("--format", "");
    const Picture picture = readPicture(readableName(args.positionals()[0]));
    std::vector<BOX> boxes;
    if (picture.kind == Kind::Colour) {
        IMGCOR layout;
        piramide(picture.colour, layout, boxes);
        writeOutput(out, format, [&](const std::string& file) { zkImp(layout, file); });
    } else {
        IMGGRY layout;
        const IMGGRY grey = picture.kind == Kind::Grey     ? picture.grey
                            : picture.kind == Kind::Binary ? IMGGRY(picture.binary)
                                                           : IMGGRY(picture.values);
        piramide(grey, layout, boxes);
        writeOutput(out, format, [&](const std::string& file) { zkImp(layout, file); });
    }
    return printBoxes(boxes, args, args.positionals()[0], isStandardStream(out) ? stderr : stdout);
}

int runP2i(const Args& args) {
    const int row = toInteger(args.positionals()[1], "ROW");
    const int col = toInteger(args.positionals()[2], "COL");
    // Only the boxes matter, and they follow from the image's size alone.
    IMGGRY layout;
    std::vector<BOX> boxes;
    piramide(readGrey(readableName(args.positionals()[0])), layout, boxes);
    int full_row = 0, full_col = 0, level = 0;
    bool found = false;
    p2i(boxes, row, col, full_row, full_col, level, found);
    if (!found) {
        throw Failure("layout point (" + std::to_string(row) + ", " + std::to_string(col) +
                      ") is not in any level of the pyramid");
    }
    Table table({"level", "full_row", "full_col"});
    table.add({integer(level), integer(full_row), integer(full_col)});
    Report report;
    report.command = "p2i";
    report.parameters.set("row", Json::integer(row)).set("col", Json::integer(col));
    Section s;
    s.file = shownName(args.positionals()[0]);
    s.table = std::move(table);
    report.sections.push_back(std::move(s));
    return printReport(report, args);
}

}  // namespace

std::vector<Command> pyramidCommands() {
    return {
        {"pyramid", "the Gaussian pyramid laid out in one image", "pyramid IMAGE --out LAYOUT [--json] [--pretty]",
         "Lays out the Gaussian pyramid of IMAGE (piramide): level 0 at the top left,\n"
         "the smaller levels stacked down its right, on a white ground; colour images\n"
         "stay colour. Prints each level's box: level row0 col0 row1 col1 (inclusive).\n"
         "\n"
         "  --format SUF the format of a LAYOUT named - (standard output)\n"
         "  --json       one JSON document\n"
         "  --pretty     aligned columns under a header line",
         Syntax{{{"--out", true}, {"--format", true}, {"--json", false}, {"--pretty", false}}, 1, 1}, runPyramid},
        {"p2i", "which pyramid level and full-size pixel a layout point is", "p2i IMAGE ROW COL [--json] [--pretty]",
         "Builds the pyramid boxes of IMAGE as ocelo pyramid does and maps the layout\n"
         "point (ROW, COL) back (p2i). Prints level full_row full_col: full_row and\n"
         "full_col are the last full-size pixel of the 2^level x 2^level block that\n"
         "the point covers. A point in no level is an error (exit status 1).\n"
         "\n"
         "  --json       one JSON document\n"
         "  --pretty     aligned columns under a header line",
         Syntax{{{"--json", false}, {"--pretty", false}}, 3, 3}, runP2i},
    };
}

}  // namespace cli
