// circles: Canny edges, the circle transform over a range of radii, and the
// strongest circles it finds, in one image or many.
#include <string>
#include <vector>

#include "budget.h"
#include "commands.h"
#include "detect.h"
#include "draw.h"
#include "image_output.h"
#include "output_plan.h"
#include "output.h"
#include "input_claim.h"
#include "picture.h"
#include "plans.h"
#include "report.h"
#include "streams.h"

namespace cli {

namespace {

// Upper bound of --rmin, --rmax and --step as typed; runCircles lowers the largest radius further
// to suit each image.
constexpr int kLargestRadius = 100000;

// "T1,T2": the two Canny thresholds.
void parseThresholds(const std::string& word, BUSCA_CIRCULOS& search) {
    // Splits at the first comma: "50,150" gives 50 and 150, while "50,150,3" leaves "150,3" for
    // toReal, which refuses it.
    const size_t comma = word.find(',');
    if (comma == std::string::npos) throw UsageError("--canny takes T1,T2, not '" + word + "'");
    search.canny_low = toReal(word.substr(0, comma), "--canny T1");
    search.canny_high = toReal(word.substr(comma + 1), "--canny T2");
}

// Distinct colours for the first marks, then one for the rest.
COR markColour(size_t rank) {
    // The 5 in the test below is this table's length: change both together, or a rank could index
    // past the end.
    static const COR kColours[] = {{255, 40, 40}, {40, 220, 40}, {60, 120, 255}, {255, 200, 0}, {220, 60, 220}};
    return rank < 5 ? kColours[rank] : COR{0, 230, 230};
}

// Sums the pixel values, which is a count as long as get gives 0 or 1. runCircles uses the result
// to plan the transform's memory more closely than before the read.
int64_t setPixels(const IMGBIN& edges) {
    int64_t count = 0;
    for (int i = 0; i < edges.rows(); ++i)
        for (int j = 0; j < edges.cols(); ++j) count += edges.get(i, j);
    return count;
}

// Builds the search from the options alone, before any image is opened, so a mistake here is a
// UsageError for the whole run. An option that is left out either gets the fallback given here or,
// for --canny and --min-votes, leaves the default of BUSCA_CIRCULOS in place.
BUSCA_CIRCULOS searchOf(const Args& args) {
    BUSCA_CIRCULOS search;
    // text() without a fallback throws when the option is missing, which is what makes --rmin and
    // --rmax required.
    search.rmin = toInteger(args.text("--rmin"), "--rmin", 1, kLargestRadius);
    search.rmax = toInteger(args.text("--rmax"), "--rmax", 1, kLargestRadius);
    // Equal radii pass: --rmin 20 --rmax 20 searches for one radius.
    if (search.rmin > search.rmax) {
        throw UsageError("--rmin (" + std::to_string(search.rmin) + ") must not exceed --rmax (" +
                         std::to_string(search.rmax) + ")");
    }
    search.step = args.integer("--step", 1, 1, kLargestRadius);
    // A spread of 0 keeps each vote in its own cell; 1 covers (2*1+1)^2 = 9 cells.
    search.spread = args.integer("--spread", 1, 0, 100);
    if (args.has("--canny")) parseThresholds(args.text("--canny"), search);
    // Refused here because the choice below would otherwise let --both win silently.
    if (args.flag("--dark") && args.flag("--both")) throw UsageError("--dark and --both exclude each other");
    search.polarity = args.flag("--both")   ? POLARIDADE::both
                      : args.flag("--dark") ? POLARIDADE::dark
                                            : POLARIDADE::bright;
    search.nested = args.flag("--nested");
    if (args.has("--min-votes")) {
        // Parsed as a double, then narrowed to the float the search holds. Zero is allowed and has
        // a meaning of its own in runCircles, where an empty result then counts as a failure.
        const double votes = args.real("--min-votes");
        if (votes < 0) throw UsageError("--min-votes must be 0 or more, not " + args.text("--min-votes"));
        search.min_votes = static_cast<float>(votes);
    }
    search.top = args.integer("--top", 5, 1, 1000000);
    return search;
}

// The word that stands for the polarity in the JSON parameters. The return after the switch serves
// only a value outside the three enumerators.
const char* polarityName(POLARIDADE p) {
    switch (p) {
        case POLARIDADE::bright: return "bright";
        case POLARIDADE::dark: return "dark";
        case POLARIDADE::both: return "both";
    }
    return "?";
}

// Checks the options and the output names first, then hands runEach two functions: one that plans
// an input's memory and one that does its work and returns a Section. The report is printed once,
// after all inputs.
int runCircles(const Args& args) {
    // Kept as the user typed it and shared by all images; each job copies it before adapting the
    // radii to its own image.
    const BUSCA_CIRCULOS asked = searchOf(args);
    const std::vector<std::string> inputs = inputNames(args, 0);
    const std::string out_pattern = args.text("--out", "");
    const PictureOutput how = pictureOutputOf(args);
    if (!out_pattern.empty()) {
        std::vector<PlannedOutput> planned;
        // One entry per input, so that two inputs leading to the same overlay name can be found
        // before any work is done.
        for (const std::string& input : inputs) planned.push_back({"--out", input, outputFor(out_pattern, input)});
        // The overlay is a colour image whatever the input was, so the last argument is false;
        // runConvert passes true because its pixels may turn out to be binary.
        checkPictures(planned, how, false);
        std::vector<std::string> read = inputs;
        // The list file is read too, so an overlay must not replace it either; "-" is standard
        // input and names no file to protect.
        if (args.has("--list") && args.text("--list") != "-") read.push_back(args.text("--list"));
        checkOutputs(planned, read, args.flag("--force"));
    }
    const bool both = asked.polarity == POLARIDADE::both;

    Report report;
    report.command = "circles";
    // These are the values asked for. The largest radius really used can differ from image to
    // image and goes into each section as rmax_searched.
    report.parameters.set("rmin", Json::integer(asked.rmin))
        .set("rmax", Json::integer(asked.rmax))
        .set("step", Json::integer(asked.step))
        .set("spread", Json::integer(asked.spread))
        .set("canny", Json::array().push(Json::number(asked.canny_low)).push(Json::number(asked.canny_high)))
        .set("top", Json::integer(asked.top))
        .set("min_votes", Json::number(asked.min_votes))
        .set("polarity", Json::text(polarityName(asked.polarity)))
        .set("nested", Json::boolean(asked.nested));
    MemoryBudget budget;
    // Gives an empty name when no overlay was asked for, so the planner is told that no output
    // will be written.
    const auto outputOf = [&](const std::string& name) {
        return out_pattern.empty() ? std::string() : outputFor(out_pattern, name);
    };
    // Planned before the read with every pixel an edge; once the edges are
    // known, what the transform will not need is given back.
    const auto plan = [&](const std::string& name, const std::string& path) {
        return circlesNeed(claimOf(path, shownName(name)), asked, outputOf(name), how);
    };
    // Jobs may run side by side, so what they capture by reference (asked, how, out_pattern) is
    // only read here; everything they change is local or belongs to their own reservation.
    runEach(inputs, budget, plan, [&](const std::string& name, const std::string& path, Reservation& memory) {
        const Picture picture = readPicture(path);
        const IMGGRY grey = picture.asGrey();
        BUSCA_CIRCULOS search = asked;
        // Half the larger side, as the message below says: a 300 x 400 image gives 200. With that,
        // --rmin 250 fails for this image and --rmax 1000 is lowered to 200.
        const int fits = largestRadius(grey.rows(), grey.cols());
        if (search.rmin > fits) {
            // A Failure and not a UsageError, since it depends on this one image: the other inputs
            // go on.
            throw Failure("--rmin " + std::to_string(search.rmin) + " is larger than any circle in a " +
                          std::to_string(grey.rows()) + " x " + std::to_string(grey.cols()) +
                          " image (at most " + std::to_string(fits) + ", half its larger side)");
        }
        // Must follow the test above; lowering rmax first could leave it below rmin.
        search.rmax = std::min(search.rmax, fits);
        const IMGBIN edges = zkCanny(grey, search.canny_low, search.canny_high, search.aperture);
        // The same plan as before the read, now with the real number of edge pixels in place of
        // every pixel. It is made before zkCirculos, so inputs waiting for memory can start while
        // this one is still searching.
        const MemoryNeed closer =
            circlesNeed(claimOf(path, shownName(name)), asked, outputOf(name), how, setPixels(edges));
        // An unplanned need has bytes at 0, and shrinking to that would give back the whole share
        // while the images are still held.
        if (closer.planned) memory.shrinkTo(closer.bytes);
        const std::vector<CIRCULO> circles = zkCirculos(grey, edges, search);
        // With a minimum above 0 an empty list is a valid answer and gives an empty table; without
        // one, it is reported as a failure of this image.
        if (circles.empty() && search.min_votes <= 0) throw Failure("no circle: no edge pixel voted");
        if (!out_pattern.empty()) {
            // Drawn on a colour copy, so the marks keep their colours on a grey input too.
            IMGCOR overlay = picture.asColour();
            // Circles come strongest first, so k is the rank that picks the colour; a weaker
            // circle's mark is drawn over a stronger one's where they meet.
            for (size_t k = 0; k < circles.size(); ++k) {
                const CIRCULO& c = circles[k];
                drawCircle(overlay, c.row, c.col, c.radius, markColour(k));
                drawCross(overlay, c.row, c.col, 3, markColour(k));
            }
            writeImage(overlay, outputFor(out_pattern, name), how);
        }
        Section s;
        s.about.set("rows", Json::integer(grey.rows()))
            .set("cols", Json::integer(grey.cols()))
            .set("rmax_searched", Json::integer(search.rmax));
        // The header and the rows below depend on the same `both`: a fifth column here needs a
        // fifth cell there.
        s.table = Table(both ? std::vector<std::string>{"row", "col", "radius", "votes", "kind"}
                             : std::vector<std::string>{"row", "col", "radius", "votes"});
        for (const CIRCULO& c : circles) {
            std::vector<std::string> row{integer(c.row), integer(c.col), integer(c.radius), amount(c.votes)};
            if (both) row.push_back(c.dark ? "dark" : "bright");
            s.table.add(std::move(row));
        }
        return s;
    }, report);
    // When the overlay itself goes to standard output, the table moves to the message stream so
    // that the two do not mix.
    return printReport(report, args, isStandardStream(out_pattern) ? Stream::Messages : Stream::Output);
}

}  // namespace

// The Syntax sets no lower limit on positionals because the images may all come from --list. It
// also cannot say that an option is required: searchOf enforces that for --rmin and --rmax.
std::vector<Command> circleCommands() {
    return {
        {"circles", "circles by the Hough transform over a range of radii",
         "circles IMAGE... --rmin R1 --rmax R2 [--step S] [--spread D] [--canny T1,T2] [--dark | --both] "
         "[--nested] [--min-votes V] [--top K] [--out OVERLAY] [--threshold N] [--force] "
         "[--list FILE] [--threads N] [--max-memory MiB] [--json] [--pretty]",
         "Finds circles of radius R1 ... R2 in each IMAGE: its Canny edges (thresholds\n"
         "T1,T2, default 50,150) are the mask of the circle transform (zkHouCir, Sobel\n"
         "aperture 3), and the K strongest accumulator peaks (default 5) are printed,\n"
         "strongest first: row col radius votes. Each edge pixel votes along its\n"
         "gradient, so by default bright discs on a darker ground are found. A weaker\n"
         "circle whose centre lies within a stronger one's radius is dropped (rings\n"
         "and inner details of a coin), and so is one whose centre and radius both\n"
         "lie within max(2, R1/2) pixels of a stronger one. Radii above half the\n"
         "image's larger side are not looked for (R2 is lowered to that).\n"
         "\n"
         "  --step S         radius and centre step in pixels (default 1)\n"
         "  --spread D       each vote covers the (2D+1)^2 cells around it (default 1)\n"
         "  --dark           dark discs on a brighter ground instead\n"
         "  --both           bright and dark discs; a fifth column tells which\n"
         "  --nested         keep circles whose centres lie inside stronger ones\n"
         "  --min-votes V    only circles of at least V votes\n"
         "  --top K          at most K circles (default 5)\n"
         "  --out OVERLAY    the image with the circles found drawn over it\n"
         "  --format SUF     the format of an --out named - (standard output)\n"
         "  --threshold N    a .pbm output (black and white) sets the pixels above N\n"
         "                   (0 ... 255); without it a .pbm output is refused\n"
         "  --force          let an output replace one of the inputs\n"
         "  --list FILE      more images, one file name per line (- reads standard input)\n"
         "  --threads N      at most N threads (default: OpenCV's choice)\n"
         "  --max-memory M   at most M MiB for the run: an image whose search would\n"
         "                   need more (the accumulator grows with the radii) is\n"
         "                   refused before it is read, and images worked on side by\n"
         "                   side share the M MiB (default: half the memory)\n"
         "  --json           one JSON document: parameters, and per image its size and\n"
         "                   its circles\n"
         "  --pretty         aligned columns under a header line\n"
         "\n"
         "Several images are worked on in parallel; each result line then begins with\n"
         "the image's file name, and an image that fails is reported while the others\n"
         "go on (exit status 1). {} in --out becomes the image's name without\n"
         "directory and suffix; two images whose outputs would be one file are\n"
         "refused before any work, and so is an output that is one of the inputs\n"
         "(unless --force). - reads an image from standard input.\n"
         "\n"
         "examples:\n"
         "  ocelo circles coins.jpg --rmin 10 --rmax 40 --out found.png\n"
         "  ocelo circles coins.jpg --rmin 10 --rmax 40 --dark --top 3 --json\n"
         "  ocelo circles shots/*.png --rmin 5 --rmax 20 --out {}-circles.png",
         Syntax{{{"--rmin", true},
                 {"--rmax", true},
                 {"--step", true},
                 {"--spread", true},
                 {"--canny", true},
                 {"--dark", false},
                 {"--both", false},
                 {"--nested", false},
                 {"--min-votes", true},
                 {"--top", true},
                 {"--out", true},
                 {"--format", true},
                 {"--threshold", true},
                 {"--force", false},
                 {"--list", true},
                 {"--threads", true},
                 {"--json", false},
                 {"--pretty", false}},
                0,
                -1},
         runCircles},
    };
}

}  // namespace cli
