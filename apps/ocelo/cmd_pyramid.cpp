// pyramid and p2i: the Gaussian pyramid laid out in one image, and a layout
// point mapped back to its level and full-size pixel.
#include <string>
#include <vector>

#include "budget.h"
#include "commands.h"
#include "image_output.h"
#include "output.h"
#include "output_plan.h"
#include "input_claim.h"
#include "picture.h"
#include "plans.h"
#include "report.h"
#include "streams.h"

namespace cli {

namespace {

// The level column is the box's index in the vector, so the order in which piramide filled it is
// what gets printed. The corners go out as they stand, the last row and column belonging to the
// box. An empty vector leaves a table with its header alone.
Table boxTable(const std::vector<BOX>& boxes) {
    Table table({"level", "row0", "col0", "row1", "col1"});
    for (size_t k = 0; k < boxes.size(); ++k) {
        const BOX& b = boxes[k];
        table.add({integer(static_cast<long long>(k)), integer(b.lin0), integer(b.col0), integer(b.lin1),
                   integer(b.col1)});
    }
    return table;
}

// Both output checks come before runEach, so they are done before the image is read or any layout
// is built. The layout is written inside the work callback, while the box table travels back as a
// Section for printReport.
int runPyramid(const Args& args) {
    const std::string out = args.text("--out");
    const std::string name = args.positionals()[0];
    const PictureOutput how = pictureOutputOf(args);
    const std::vector<PlannedOutput> planned{{"--out", name, out}};
    checkPictures(planned, how, false);
    checkOutputs(planned, {name}, args.flag("--force"));
    Report report;
    report.command = "pyramid";
    MemoryBudget budget;
    // The plan works out the memory need from what claimOf says of the input, where the work
    // callback below does the actual reading. It captures name, out and how by reference, which
    // holds because runEach is called within this function.
    const auto plan = [&](const std::string&, const std::string& path) {
        return pyramidNeed(claimOf(path, shownName(name)), out, how);
    };
    runEach({name}, budget, plan, [&](const std::string&, const std::string& path, Reservation&) {
        const Picture picture = readPicture(path);
        std::vector<BOX> boxes;
        // Colour keeps its own layout type; any other kind goes through asGrey(). Both branches
        // fill the same boxes, so the table below need not know which one ran, and the layout is
        // freed before the table is built.
        if (picture.kind == Kind::Colour) {
            IMGCOR layout;
            piramide(picture.colour, layout, boxes);
            writeImage(layout, out, how);
        } else {
            IMGGRY layout;
            piramide(picture.asGrey(), layout, boxes);
            writeImage(layout, out, how);
        }
        Section s;
        s.table = boxTable(boxes);
        return s;
    }, report);
    // With the layout on standard output, a report there would mix its text into the image bytes,
    // so it moves to the messages' stream.
    return printReport(report, args, isStandardStream(out) ? Stream::Messages : Stream::Output);
}

int runP2i(const Args& args) {
    // ROW and COL are converted before the input is planned or read. Indexing up to
    // positionals()[2] relies on the three positionals that the syntax in pyramidCommands()
    // demands.
    const int row = toInteger(args.positionals()[1], "ROW");
    const int col = toInteger(args.positionals()[2], "COL");
    const std::string name = args.positionals()[0];
    Report report;
    report.command = "p2i";
    report.parameters.set("row", Json::integer(row)).set("col", Json::integer(col));
    MemoryBudget budget;
    const auto plan = [&](const std::string&, const std::string& path) {
        return p2iNeed(claimOf(path, shownName(name)));
    };
    runEach({name}, budget, plan, [&](const std::string&, const std::string& path, Reservation&) {
        // Only the boxes matter, and they follow from the image's size alone.
        IMGGRY layout;
        std::vector<BOX> boxes;
        piramide(readGrey(path), layout, boxes);
        int full_row = 0, full_col = 0, level = 0;
        bool found = false;
        // The results come back through the reference arguments and count only when found is true.
        // For example, offset (3, 5) inside the box of level 2 gives full_row (3 + 1) * 4 - 1 = 15
        // and full_col (5 + 1) * 4 - 1 = 23.
        p2i(boxes, row, col, full_row, full_col, level, found);
        // The layout has white ground that belongs to no level, so a point can lie within the
        // picture and still end here.
        if (!found) {
            throw Failure("layout point (" + std::to_string(row) + ", " + std::to_string(col) +
                          ") is not in any level of the pyramid");
        }
        Section s;
        s.table = Table({"level", "full_row", "full_col"});
        s.table.add({integer(level), integer(full_row), integer(full_col)});
        return s;
    }, report);
    return printReport(report, args);
}

}  // namespace

// In each Syntax, true marks an option that takes a value, and the two closing numbers are the
// fewest and most positionals. The run functions index positionals without checking, so lowering
// those numbers means changing them too.
std::vector<Command> pyramidCommands() {
    return {
        {"pyramid", "the Gaussian pyramid laid out in one image",
         "pyramid IMAGE --out LAYOUT [--threshold N] [--force] [--max-memory MiB] [--json] [--pretty]",
         "Lays out the Gaussian pyramid of IMAGE (piramide): level 0 at the top left,\n"
         "the smaller levels stacked down its right, on a white ground; colour images\n"
         "stay colour. Prints each level's box: level row0 col0 row1 col1 (inclusive).\n"
         "\n"
         "  --format SUF  the format of a LAYOUT named - (standard output)\n"
         "  --threshold N a .pbm LAYOUT (black and white) sets the pixels above N\n"
         "                (0 ... 255); without it a .pbm LAYOUT is refused\n"
         "  --force       let LAYOUT replace the input\n"
         "  --max-memory M at most M MiB: an image whose pyramid would need more is\n"
         "                 refused before it is read (default: half the memory)\n"
         "  --json        one JSON document\n"
         "  --pretty      aligned columns under a header line\n"
         "\n"
         "examples:\n"
         "  ocelo pyramid image.png --out layout.png\n"
         "  ocelo pyramid image.png --out - --format pgm > layout.pgm\n"
         "  ocelo pyramid image.png --out layout.png --json",
         Syntax{{{"--out", true},
                 {"--format", true},
                 {"--threshold", true},
                 {"--force", false},
                 {"--json", false},
                 {"--pretty", false}},
                1,
                1},
         runPyramid},
        {"p2i", "which pyramid level and full-size pixel a layout point is",
         "p2i IMAGE ROW COL [--max-memory MiB] [--json] [--pretty]",
         "Builds the pyramid boxes of IMAGE as ocelo pyramid does and maps the layout\n"
         "point (ROW, COL) back (p2i). Prints level full_row full_col: full_row and\n"
         "full_col are the last full-size pixel of the 2^level x 2^level block that\n"
         "the point covers. A point in no level is an error (exit status 1).\n"
         "\n"
         "  --max-memory M at most M MiB: an image whose pyramid would need more is\n"
         "                 refused before it is read (default: half the memory)\n"
         "  --json       one JSON document\n"
         "  --pretty     aligned columns under a header line\n"
         "\n"
         "examples:\n"
         "  ocelo p2i image.png 250 700\n"
         "  ocelo p2i image.png 10 20 --json",
         Syntax{{{"--json", false}, {"--pretty", false}}, 3, 3}, runP2i},
    };
}

}  // namespace cli
