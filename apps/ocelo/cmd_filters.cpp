// conv, spomf, canny and gauss: the filters, from files to files.
#include <algorithm>
#include <cmath>
#include <string>

#include "budget.h"
#include "commands.h"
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

// Turns image files into filtered images and result lines for four subcommands, which
// filterCommands registers with their help and option lists. Each runner checks its options and
// planned outputs first, then hands runEach two callbacks: a plan that estimates the memory need
// from the claims of the inputs, and the work that reads, filters, writes and fills one Section.
// Both convolution-like commands share runPair and differ in the function pointer they pass. The
// Report then goes to printReport, on the messages stream when standard output already carries the
// picture.
constexpr double kLargestSigma = 1000;

// One line: the result's size, range and where its maximum lies.
Table summary(const IMGFLT& values) {
    // The range starts inverted so that the first finite pixel replaces both ends. With no finite
    // pixel the starting values stay, and the position stays 0, 0.
    float low = INFINITY, high = -INFINITY;
    int at_row = 0, at_col = 0;
    for (int i = 0; i < values.rows(); ++i) {
        for (int j = 0; j < values.cols(); ++j) {
            const float v = values(i, j);
            // NaN and infinities are left out of both the range and the position: one infinite
            // pixel would otherwise be the maximum and hide the finite values.
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            // The strict comparison keeps the first maximum in row order: for a row 3, 7, 7 the
            // reported column is 1, not 2. With >= it would be the last one.
            if (v > high) {
                high = v;
                at_row = i;
                at_col = j;
            }
        }
    }
    Table table({"rows", "cols", "min", "max", "max_row", "max_col"});
    table.add({integer(values.rows()), integer(values.cols()), amount(low), amount(high), integer(at_row),
               integer(at_col)});
    return table;
}

// Puts each float in the real part and 0 in the imaginary part, so that phaseOnly can pass real
// images to a filter that works on complex ones. The result has the same size and pixel order.
IMGCPX complexOf(const IMGFLT& real) {
    IMGCPX values(real.rows(), real.cols());
    for (int k = 0; k < real.total(); ++k) values.data()[k] = std::complex<float>(real.data()[k], 0.0f);
    return values;
}

// Keeps the real parts and drops the imaginary ones. phaseOnly applies it to the result of
// zkSpomf, which brings spomf back to the float type that summary and writeValues take.
IMGFLT realPart(const IMGCPX& values) {
    IMGFLT real(values.rows(), values.cols());
    for (int k = 0; k < values.total(); ++k) real.data()[k] = values.data()[k].real();
    return real;
}

// A null image gives the file name without rows and cols. runPair passes null after a failed run,
// when the operands may not have been read and their sizes would mean nothing.
Json sizeJson(const std::string& name, const IMGFLT* image) {
    Json size = Json::object().set("file", Json::text(shownName(name)));
    if (image) size.set("rows", Json::integer(image->rows())).set("cols", Json::integer(image->cols()));
    return size;
}

// The one output of a subcommand that writes one, checked before any work.
PictureOutput planSingleOutput(const Args& args, const std::string& option, const std::string& out,
                               const std::vector<std::string>& inputs) {
    const PictureOutput how = pictureOutputOf(args);
    // Without an output name there is nothing to compare with the inputs, so both checks are left
    // out. The picture options have been read by then, and the caller gets them either way.
    if (out.empty()) return how;
    // The output is listed under the first input, but the checkOutputs call below gets the whole
    // list of inputs: for conv, an --out that names the kernel is compared as well.
    const std::vector<PlannedOutput> planned{{option, inputs.front(), out}};
    checkPictures(planned, how, false);
    checkOutputs(planned, inputs, args.flag("--force"));
    return how;
}

// This wrapper and the two after it have exactly the signature of runPair's operate pointer, so
// the method can be chosen as a value. A new method needs such a wrapper, a letter in methodOf and
// methodName, and a branch in runConv.
IMGFLT convolve(const IMGFLT& a, const IMGFLT& b, char mode) { return zkConv(a, b, mode); }
IMGFLT convolveDirect(const IMGFLT& a, const IMGFLT& b, char mode) { return zkConvDireta(a, b, mode); }
IMGFLT convolveAuto(const IMGFLT& a, const IMGFLT& b, char mode) { return zkConvAuto(a, b, mode); }

// conv's --method: 't' the transforms (fft, the default), 'd' direct, 'a' auto.
char methodOf(const Args& args) {
    // An absent --method reads as fft. A word other than the three names is refused here, before a
    // file is opened, so the later code can count on one of the letters t, d and a.
    const std::string method = args.text("--method", "fft");
    if (method == "fft") return 't';
    if (method == "direct") return 'd';
    if (method == "auto") return 'a';
    throw UsageError("--method must be auto, direct or fft, not " + method);
}

// The way back from methodOf's letters to the option's words, for the report. Any letter other
// than d and a reads as fft, so a new letter needs its own case here.
const char* methodName(char method) { return method == 'd' ? "direct" : method == 'a' ? "auto" : "fft"; }

// Has the same signature as the convolution wrappers, so runPair can run it. Its address also
// serves as a mark: runPair compares operate with phaseOnly to tell spomf from conv.
IMGFLT phaseOnly(const IMGFLT& a, const IMGFLT& b, char mode) {
    return realPart(zkSpomf(complexOf(a), complexOf(b), mode));
}

// conv and spomf: two float operands, one result, an optional output file.
int runPair(const Args& args, const char* command, IMGFLT (*operate)(const IMGFLT&, const IMGFLT&, char),
            char method = 't') {
    // The mode letter goes unchanged to the memory plan, to the operation and to the report. The
    // default s gives a result of the first operand's size.
    const char mode = args.mode("--mode", 's');
    const std::string out = args.text("--out", "");
    // Reading two positionals without a check relies on the Syntax entries of conv and spomf,
    // which set both the least and the greatest number of arguments to 2.
    const std::string a_name = args.positionals()[0], b_name = args.positionals()[1];
    const PictureOutput how = planSingleOutput(args, "--out", out, {a_name, b_name});
    // The operands live outside the callbacks because their sizes are needed again after the run,
    // for the report's parameters.
    IMGFLT a, b;
    Report report;
    report.command = command;
    MemoryBudget budget;
    // The second operand is planned with the first, before either is read.
    std::string b_path;
    const auto plan = [&](const std::string&, const std::string& a_path) {
        // The plan stores the second path as a side effect, and the work callback reads it. The
        // order plan, then work, is therefore required: without the plan, b_path would still be
        // empty when readFloat gets it.
        b_path = readableName(b_name);
        // The need depends on both operands' claims, on the mode and on the method, since the
        // transforms and the direct sums work differently. The comparison with phaseOnly tells the
        // estimate that the complex filter will run.
        return pairNeed(claimOf(a_path, shownName(a_name)), claimOf(b_path, shownName(b_name)),
                        operate == phaseOnly, mode, out, how, method);
    };
    // Just the first operand is handed over as an input, so there is one plan, one work call and
    // one section. That is what lets the callbacks write to the shared a, b and b_path. With
    // several names, parallel calls would overwrite each other's operands.
    runEach({a_name}, budget, plan, [&](const std::string&, const std::string& a_path, Reservation&) {
        a = readFloat(a_path, shownName(a_name));
        b = readFloat(b_path, shownName(b_name));
        const IMGFLT result = operate(a, b, mode);
        if (!out.empty()) writeValues(result, out, how);
        Section s;
        // The section describes the first operand's size, while the table below holds the
        // result's. They differ in mode f: a 100 x 100 image with a 5 x 5 kernel gives a 104 x 104
        // result.
        s.about = Json::object().set("rows", Json::integer(a.rows())).set("cols", Json::integer(a.cols()));
        s.table = summary(result);
        return s;
    }, report);
    // front() relies on the run leaving a section for its one input, even when the work failed. An
    // error there means that a and b may be empty or half read, so their sizes are left out of the
    // parameters.
    const bool read = report.sections.front().error.empty();
    report.parameters.set("mode", Json::text(std::string(1, mode)));
    // spomf has no --method option. Its method letter is just the default argument t, so reporting
    // it would show a choice that the user never had.
    if (operate != phaseOnly) report.parameters.set("method", Json::text(methodName(method)));
    report.parameters
        .set("first", sizeJson(a_name, read ? &a : nullptr))
        .set("second", sizeJson(b_name, read ? &b : nullptr));
    // When the picture itself goes to standard output, the result lines must take the other
    // stream, or they would be mixed into the image data that the next program in a pipe reads.
    return printReport(report, args, isStandardStream(out) ? Stream::Messages : Stream::Output);
}

int runConv(const Args& args) {
    const char method = methodOf(args);
    // The letter goes along with the function because the two serve different steps: the function
    // does the work, and the letter chooses the memory estimate and the reported name. They have
    // to agree, or the budget would be planned for another method.
    return runPair(args, "conv", method == 'd' ? convolveDirect : method == 'a' ? convolveAuto : convolve, method);
}
int runSpomf(const Args& args) { return runPair(args, "spomf", phaseOnly); }

int runCanny(const Args& args) {
    const double low = args.real("--low");
    const double high = args.real("--high");
    // The default 3 is used just when the option is absent. A given value first has to parse as an
    // integer and then pass the test for 3, 5 or 7, so an even aperture such as 4 is refused
    // before any image is looked at.
    const int aperture = args.has("--aperture") ? toInteger(args.text("--aperture"), "--aperture") : 3;
    if (aperture != 3 && aperture != 5 && aperture != 7) {
        throw UsageError("--aperture must be 3, 5 or 7, not " + args.text("--aperture"));
    }
    const std::vector<std::string> inputs = inputNames(args, 0);
    const std::string out_pattern = args.text("--out", "");
    const PictureOutput how = pictureOutputOf(args);
    if (!out_pattern.empty()) {
        std::vector<PlannedOutput> planned;
        // The pattern is expanded once for each input, so two inputs whose names give the same
        // file show up here as a clash. The plan and the work call outputFor with the same
        // arguments and so arrive at the names checked here.
        for (const std::string& input : inputs) planned.push_back({"--out", input, outputFor(out_pattern, input)});
        // The edges are already black and white, so the last argument is true here, where the
        // other commands' outputs pass false. canny accordingly offers no --threshold option.
        checkPictures(planned, how, true);
        std::vector<std::string> read = inputs;
        // The list file is read by the run too, so an output must not replace it unnoticed. A list
        // given as - comes from standard input and is no file that could be overwritten.
        if (args.has("--list") && args.text("--list") != "-") read.push_back(args.text("--list"));
        checkOutputs(planned, read, args.flag("--force"));
    }

    Report report;
    report.command = "canny";
    report.parameters.set("low", Json::number(low)).set("high", Json::number(high)).set("aperture",
                                                                                        Json::integer(aperture));
    MemoryBudget budget;
    // With several images this is asked for each one, from its own claim. An empty output name
    // tells the estimate that no picture will be written.
    const auto plan = [&](const std::string& name, const std::string& path) {
        return cannyNeed(claimOf(path, shownName(name)), out_pattern.empty() ? "" : outputFor(out_pattern, name), how);
    };
    // Several images may be worked on at the same time, so the callback changes nothing outside
    // itself: edges, count and the section are local, and the captured options are just read.
    // Anything shared that is added here would need a lock.
    runEach(inputs, budget, plan, [&](const std::string& name, const std::string& path, Reservation&) {
        const IMGBIN edges = zkCanny(readGrey(path), low, high, aperture);
        if (!out_pattern.empty()) writeImage(edges, outputFor(out_pattern, name), how);
        // A wide counter, because the number of pixels of a large image can pass the range of int:
        // 50000 x 50000 is already 2.5 thousand million.
        long long count = 0;
        for (int i = 0; i < edges.rows(); ++i)
            for (int j = 0; j < edges.cols(); ++j) count += edges.get(i, j);
        Section s;
        s.about = Json::object().set("rows", Json::integer(edges.rows())).set("cols", Json::integer(edges.cols()));
        s.table = Table({"rows", "cols", "edges"});
        s.table.add({integer(edges.rows()), integer(edges.cols()), integer(count)});
        return s;
    }, report);
    return printReport(report, args, isStandardStream(out_pattern) ? Stream::Messages : Stream::Output);
}

// The pointer to member picks which of the colour's samples is copied, so one loop serves the
// three channels. The copy is a grey image of the same size, which goes through the same smoothing
// as a real grey image.
IMGGRY channel(const IMGCOR& colour, uint8_t COR::*member) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) grey.data()[k] = colour.data()[k].*member;
    return grey;
}

int runGauss(const Args& args) {
    const double sigma = args.real("--sigma");
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, and its
    // negation is true. A plain sigma <= 0 would let NaN through, and the upper limit would not
    // catch it either.
    if (!(sigma > 0) || sigma > kLargestSigma) {
        throw UsageError("--sigma must lie in 0 ... 1000 (above 0), not " + args.text("--sigma"));
    }
    // No fallback is given here, unlike in conv and canny: the usage line makes --out a required
    // option of gauss, since its table alone says nothing about the smoothed pixels.
    const std::string out = args.text("--out");
    const std::string name = args.positionals()[0];
    const PictureOutput how = planSingleOutput(args, "--out", out, {name});
    Report report;
    report.command = "gauss";
    report.parameters.set("sigma", Json::number(sigma));
    MemoryBudget budget;
    const auto plan = [&](const std::string&, const std::string& path) {
        return gaussNeed(claimOf(path, shownName(name)), sigma, out, how);
    };
    runEach({name}, budget, plan, [&](const std::string&, const std::string& path, Reservation&) {
        Picture picture = readPicture(path);
        switch (picture.kind) {
            case Kind::Colour: {
                // Each channel on its own, as the grey form smooths it.
                const IMGGRY r = zkConvGauss(channel(picture.colour, &COR::r), sigma);
                const IMGGRY g = zkConvGauss(channel(picture.colour, &COR::g), sigma);
                const IMGGRY b = zkConvGauss(channel(picture.colour, &COR::b), sigma);
                // The three channels are smoothed completely before the first pixel is written
                // back. Their sources are copies made by channel, so overwriting the picture in
                // place cannot affect a channel still to be computed.
                for (int k = 0; k < picture.colour.total(); ++k)
                    picture.colour.data()[k] = COR{r.data()[k], g.data()[k], b.data()[k]};
                break;
            }
            case Kind::Float: picture.values = zkConvGauss(picture.values, sigma); break;
            case Kind::Binary:
                // A smoothed black and white image needs values in between, so it is turned into
                // grey first. The kind has to change with it: writeImage and the table's last
                // column go by kind, and the smoothed pixels are in the grey member. The fall
                // through then smooths it like any grey image.
                picture.grey = IMGGRY(picture.binary);
                picture.kind = Kind::Grey;
                [[fallthrough]];
            case Kind::Grey: picture.grey = zkConvGauss(picture.grey, sigma); break;
        }
        writeImage(picture, out, how);
        Section s;
        s.table = Table({"rows", "cols", "kind"});
        s.table.add({integer(picture.rows()), integer(picture.cols()), kindName(picture.kind)});
        return s;
    }, report);
    return printReport(report, args, isStandardStream(out) ? Stream::Messages : Stream::Output);
}

// Shared by the help texts of conv and spomf, which is why it speaks of operands. gauss words the
// same options for its single image, so a change of their meaning has to be made in both places.
const char* const kPictureOptions =
    "  --threshold N a .pbm output (black and white) sets the pixels above N\n"
    "               (0 ... 255); without it a .pbm output is refused\n"
    "  --force      let the output replace one of the inputs\n"
    "  --max-memory M at most M MiB: operands whose work would need more are\n"
    "                 refused before they are read (default: half the memory)\n";

const char* const kFloatOperands =
    "Both operands are read as float: .img, .txt and .mat files of the image\n"
    "library keep their values; plain text matrices (rows of numbers separated by\n"
    "spaces, tabs or commas, as numpy.savetxt and spreadsheets write them; blank\n"
    "lines and lines starting with # skipped) are read as they are; any other\n"
    "image file gives its grey values. A value that is not finite (NaN, inf) is\n"
    "refused, with its file and position.";

std::string convHelp() {
    // The first piece is made a std::string because two C strings cannot be joined with +. The
    // pieces after it are then appended from left to right.
    return std::string(
               "Convolves IMAGE with KERNEL (zkConv; zkConvDireta or zkConvAuto by\n"
               "--method): the plain sum of IMAGE(m, n) * KERNEL(i - m, j - n), neither\n"
               "normalised nor flipped back. Prints one line:\n"
               "rows cols min max max_row max_col.\n"
               "\n") +
           kFloatOperands +
           "\n\n"
           "In mode s, result pixel (i, j) is the full result's pixel (i + Kr/2,\n"
           "j + Kc/2): KERNEL's pixel (Kr/2, Kc/2) lies over IMAGE's pixel (i, j), as in\n"
           "scipy.ndimage.convolve(mode='constant'). For even kernel sizes\n"
           "scipy.signal.convolve2d(mode='same') takes (i + (Kr-1)/2, j + (Kc-1)/2): its\n"
           "result is this one moved one pixel down and right.\n"
           "\n"
           "  --mode M     f full, s the image's size (default), v the valid part\n"
           "  --method W   fft the Fourier transforms (default); direct the sums\n"
           "               themselves, much faster for kernels of a few pixels; auto\n"
           "               whichever the library's cost model, measured on its own two\n"
           "               ways, expects to be faster for these sizes (direct for small\n"
           "               kernels). The three agree to float rounding\n"
           "  --out FILE   .img, .txt or .mat keep the values; any other picture gets them\n"
           "               stretched from min ... max to 0 ... 255 (optional)\n"
           "  --format SUF the format of an --out named - (standard output)\n" +
           std::string(kPictureOptions) +
           "  --json       one JSON document with the operands' sizes and the line's fields\n"
           "  --pretty     aligned columns under a header line\n"
           "\n"
           "examples:\n"
           "  ocelo conv image.png kernel.csv --mode s --out blurred.img\n"
           "  ocelo conv image.png kernel.csv --mode v --method auto --json\n"
           "  ocelo conv image.png kernel.csv --out - --format pgm > blurred.pgm";
}

std::string spomfHelp() {
    // The peak positions for sizes of 64 rows in A and 32 in B: mode f peaks at row 63, and mode
    // s, which starts Br/2 = 16 rows into the full result, at 63 - 16 = 47.
    return std::string(
               "Symmetric phase-only filtering of A and B (zkSpomf, their values taken as\n"
               "complex numbers with imaginary part 0); the result's real part is written.\n"
               "Prints one line: rows cols min max max_row max_col. Like conv, it is a\n"
               "convolution, with every frequency's magnitude made 1: when B is A turned by\n"
               "180 degrees, the full result (mode f) peaks with 1 at (Ar-1, Ac-1), mode s\n"
               "at (Ar-1-Br/2, Ac-1-Bc/2); A moved by (dr, dc) moves the peak by (dr, dc).\n"
               "To find where a pattern P lies in A, give B as P turned by 180 degrees.\n"
               "\n") +
           kFloatOperands +
           "\n\n"
           "  --mode M     f full, s A's size (default), v the valid part\n"
           "  --out FILE   as in ocelo conv (optional)\n"
           "  --format SUF the format of an --out named - (standard output)\n" +
           std::string(kPictureOptions) +
           "  --json       one JSON document with the operands' sizes and the line's fields\n"
           "  --pretty     aligned columns under a header line\n"
           "\n"
           "examples:\n"
           "  ocelo spomf a.png b.png --mode f\n"
           "  ocelo spomf a.png b.png --out peaks.img --json";
}

}  // namespace

std::vector<Command> filterCommands() {
    // The Command entries keep just the c_str() pointers, so the two built texts must outlive this
    // function. As static objects they stay valid until the program ends; as plain locals they
    // would leave the entries dangling.
    static const std::string conv_help = convHelp();
    static const std::string spomf_help = spomfHelp();
    // The flag beside each name says whether the option takes a value: --mode does, --force does
    // not. An option that a runner reads should have its entry here as well as a line in the help.
    const std::vector<OptionSpec> pair_options{{"--mode", true},      {"--out", true},   {"--format", true},
                                               {"--threshold", true}, {"--force", false}, {"--json", false},
                                               {"--pretty", false}};
    std::vector<OptionSpec> conv_options = pair_options;
    conv_options.push_back({"--method", true});
    // The two numbers that close each Syntax bound the positional arguments. canny has 0 and -1,
    // no fixed upper limit: its images may all come from --list, so even none on the command line
    // can be right.
    return {
        {"conv", "convolution of two images, by the Fourier transform or directly",
         "conv IMAGE KERNEL [--mode f|s|v] [--method auto|direct|fft] [--out FILE] [--threshold N] [--force] "
         "[--max-memory MiB] [--json] [--pretty]",
         conv_help.c_str(),
         Syntax{conv_options, 2, 2}, runConv},
        {"spomf", "symmetric phase-only filtering of two images",
         "spomf A B [--mode f|s|v] [--out FILE] [--threshold N] [--force] [--max-memory MiB] [--json] "
         "[--pretty]",
         spomf_help.c_str(),
         Syntax{pair_options, 2, 2},
         runSpomf},
        {"canny", "Canny edges",
         "canny IMAGE... --low T1 --high T2 [--aperture A] [--out FILE] [--force] [--list FILE] [--threads N] "
         "[--max-memory MiB] [--json] [--pretty]",
         "Canny edges of each IMAGE (zkCanny, read as grey) with the hysteresis\n"
         "thresholds T1 and T2 and Sobel aperture A (3, 5 or 7; default 3), written\n"
         "as a binary image (edges white). Prints one line per image: rows cols edges\n"
         "(the number of edge pixels).\n"
         "\n"
         "  --out FILE   the edges (optional); {} in FILE becomes each image's name\n"
         "               without directory and suffix; a .pbm file gets them as they are\n"
         "  --format SUF the format of an --out named - (standard output)\n"
         "  --force      let an output replace one of the inputs\n"
         "  --list FILE  more images, one file name per line (- reads standard input)\n"
         "  --threads N  at most N threads (default: OpenCV's choice)\n"
         "  --max-memory M at most M MiB for the run: an image whose work would need\n"
         "                 more is refused before it is read, and images worked on side\n"
         "                 by side share the M MiB (default: half the memory)\n"
         "  --json       one JSON document: parameters, and per image its line's fields\n"
         "  --pretty     aligned columns under a header line\n"
         "\n"
         "Several images are worked on in parallel; each result line then begins with\n"
         "the image's file name, and an image that fails is reported while the others\n"
         "go on (exit status 1). Two images whose outputs would be one file are\n"
         "refused before any work, and so is an output that is one of the inputs\n"
         "(unless --force).\n"
         "\n"
         "examples:\n"
         "  ocelo canny image.png --low 50 --high 150 --out edges.pbm\n"
         "  ocelo canny shots/*.png --low 50 --high 150 --out {}-edges.png\n"
         "  ocelo canny image.png --low 20 --high 60 --aperture 5 --json",
         Syntax{{{"--low", true},
                 {"--high", true},
                 {"--aperture", true},
                 {"--out", true},
                 {"--format", true},
                 {"--force", false},
                 {"--list", true},
                 {"--threads", true},
                 {"--json", false},
                 {"--pretty", false}},
                0,
                -1},
         runCanny},
        {"gauss", "Gaussian smoothing",
         "gauss IMAGE --sigma S --out FILE [--threshold N] [--force] [--max-memory MiB] [--json] [--pretty]",
         "Gaussian smoothing with standard deviation S (0 < S <= 1000; zkConvGauss):\n"
         "grey and float images as they are, colour images channel by channel, binary\n"
         "ones as grey. Prints one line: rows cols kind (of the result written).\n"
         "\n"
         "  --format SUF  the format of an --out named - (standard output)\n"
         "  --threshold N a .pbm output (black and white) sets the pixels above N\n"
         "                (0 ... 255); without it a .pbm output is refused\n"
         "  --force       let the output replace the input\n"
         "  --max-memory M at most M MiB: an image whose smoothing would need more is\n"
         "                 refused before it is read (default: half the memory)\n"
         "  --json        one JSON document\n"
         "  --pretty      aligned columns under a header line\n"
         "\n"
         "examples:\n"
         "  ocelo gauss image.png --sigma 2 --out smooth.png\n"
         "  ocelo gauss image.png --sigma 2 --out mask.pbm --threshold 127\n"
         "  ocelo gauss image.png --sigma 1.5 --out - --format png > smooth.png",
         Syntax{{{"--sigma", true},
                 {"--out", true},
                 {"--format", true},
                 {"--threshold", true},
                 {"--force", false},
                 {"--json", false},
                 {"--pretty", false}},
                1,
                1},
         runGauss},
    };
}

}  // namespace cli
