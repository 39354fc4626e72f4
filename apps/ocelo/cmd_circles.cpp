// circles: Canny edges, the circle transform over a range of radii, and the
// strongest circles it finds.
#include <string>

#include "commands.h"
#include "detect.h"
#include "draw.h"
#include "output.h"
#include "picture.h"

namespace cli {

namespace {

constexpr int kLargestRadius = 10000;

// "T1,T2": the two Canny thresholds.
void parseThresholds(const std::string& word, CircleSearch& search) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos) throw UsageError("--canny takes T1,T2, not '" + word + "'");
    search.canny_low = toReal(word.substr(0, comma), "--canny T1");
    search.canny_high = toReal(word.substr(comma + 1), "--canny T2");
}

// Distinct colours for the first marks, then one for the rest.
COR markColour(size_t rank) {
    static const COR kColours[] = {{255, 40, 40}, {40, 220, 40}, {60, 120, 255}, {255, 200, 0}, {220, 60, 220}};
    return rank < 5 ? kColours[rank] : COR{0, 230, 230};
}

int runCircles(const Args& args) {
    CircleSearch search;
    search.rmin = toInteger(args.text("--rmin"), "--rmin", 0, kLargestRadius);
    search.rmax = toInteger(args.text("--rmax"), "--rmax", 0, kLargestRadius);
    // zkHouCir judges the step and the range itself.
    search.step = args.integer("--step", 1, -kLargestRadius, kLargestRadius);
    search.spread = args.integer("--spread", 1, 0, 100);
    if (args.has("--canny")) parseThresholds(args.text("--canny"), search);
    const int top = args.integer("--top", 5, 1, 1000000);

    const std::string& name = args.positionals()[0];
    const CircleFindings found = findCircles(readGrey(name), search, top);
    if (args.has("--out")) {
        IMGCOR overlay = readPicture(name).asColour();
        for (size_t k = 0; k < found.circles.size(); ++k) {
            const Circle& c = found.circles[k];
            drawCircle(overlay, c.row, c.col, c.radius, markColour(k));
            drawCross(overlay, c.row, c.col, 3, markColour(k));
        }
        zkImp(overlay, args.text("--out"));
    }
    if (found.circles.empty()) throw Failure("no circle: no edge pixel voted");
    Table table({"row", "col", "radius", "votes"});
    for (const Circle& c : found.circles) {
        table.add({integer(c.row), integer(c.col), integer(c.radius), amount(c.votes)});
    }
    table.print(args.flag("--pretty"));
    return 0;
}

}  // namespace

std::vector<Command> circleCommands() {
    return {
        {"circles", "circles by the Hough transform over a range of radii",
         "circles IMAGE --rmin R1 --rmax R2 [--step S] [--spread D] [--canny T1,T2] [--top K] [--out OVERLAY] "
         "[--pretty]",
         "Finds circles of radius R1 ... R2 in IMAGE: its Canny edges (thresholds T1,T2,\n"
         "default 50,150) are the mask of the circle transform (zkHouCir, Sobel aperture\n"
         "3), and the K strongest accumulator peaks (default 5) are printed, strongest\n"
         "first: row col radius votes. A peak whose centre and radius both lie within\n"
         "max(2, R1/2) pixels of a stronger one is dropped. Each edge pixel votes along\n"
         "its gradient, so bright discs on a darker ground are found.\n"
         "\n"
         "  --step S       radius and centre step in pixels (default 1)\n"
         "  --spread D     each vote covers the (2D+1)^2 cells around it (default 1)\n"
         "  --out OVERLAY  the image with the circles found drawn over it\n"
         "  --pretty       aligned columns under a header line",
         Syntax{{{"--rmin", true},
                 {"--rmax", true},
                 {"--step", true},
                 {"--spread", true},
                 {"--canny", true},
                 {"--top", true},
                 {"--out", true},
                 {"--pretty", false}},
                1,
                1},
         runCircles},
    };
}

}  // namespace cli
