// convert, info and show: image files as files.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "budget.h"
#include "commands.h"
#include "console.h"
#include "draw.h"
#include "image_output.h"
#include "messages.h"
#include "output_plan.h"
#include "output.h"
#include "input_claim.h"
#include "picture.h"
#include "plans.h"
#include "report.h"
#include "storage.h"
#include "streams.h"

namespace cli {

namespace {

// Makes 8-bit pixels without rescaling: -3 becomes 0, 127.5 becomes 128, 300 becomes 255 and NaN
// becomes 0. Limiting the value before rounding keeps the cast within 0 ... 255.
IMGGRY clipped(const IMGFLT& values) {
    IMGGRY grey(values.rows(), values.cols());
    for (int k = 0; k < values.total(); ++k) {
        const float v = values.data()[k];
        grey.data()[k] = static_cast<uint8_t>(std::isnan(v) ? 0 : std::lround(std::min(255.0f, std::max(0.0f, v))));
    }
    return grey;
}

// Sent as a message, apart from the output, because the converted image itself may be going to
// standard output.
void warn(const std::string& text) { tell("ocelo convert: warning: " + text); }

// Only this exact word means the window; "tela.png" is an ordinary file name.
bool isTheScreen(const std::string& name) { return name == "tela"; }

// Works in a fixed order: refuse what can be refused from the names, reserve memory, read, warn
// about what will be lost, bring the pixels to a kind the output format takes, write. A refusal in
// the first two steps leaves the image unread.
int runConvert(const Args& args) {
    // Both indexes exist because the command's Syntax demands exactly two positionals.
    const std::string in = args.positionals()[0], out = args.positionals()[1];
    const PictureOutput how = pictureOutputOf(args);
    // Tested before the read, so that a missing display costs no work.
    if (isTheScreen(out) && !haveDisplay()) throw Failure(noDisplayMessage(shownName(in)));
    // A window replaces no file, so the output checks apply to real outputs only.
    if (!isTheScreen(out)) {
        // Whether the pixels are binary is known once they are read.
        const std::vector<PlannedOutput> planned{{"OUT", in, out}};
        checkPictures(planned, how, true);
        checkOutputs(planned, {in}, args.flag("--force"));
    }
    // From here on `path` is what gets opened, while `in` stays the name the user knows and is
    // used in messages.
    const std::string path = readableName(in);
    MemoryBudget budget;
    // The variable must stay alive to the end of the function: its destructor gives the share
    // back. It is declared after the budget so that it is destroyed first, as giving back needs
    // the budget.
    const Reservation memory =
        budget.reserve(convertNeed(claimOf(path, shownName(in)), out, how), shownName(in) + ": ");
    Picture picture = readPicture(path);
    const std::string suffix = outputSuffix(out, how.format);
    // Could not be decided earlier: a binary image goes to .pbm as it is, others need --threshold,
    // and the kind is known only after the read.
    if (picture.kind != Kind::Binary) requireThreshold(out, how);
    // Describes the samples in the file, which the picture no longer tells: a 16-bit PNG with
    // alpha is read as 8-bit samples without it.
    const Storage storage = storageOf(path, picture);
    const bool floats = keepsFloats(suffix);
    // Floating samples are left out here because the float step below gives its own warning.
    if (storage.bits > 8 && !storage.floating && !floats) {
        warn(shownName(in) + " holds " + std::to_string(storage.bits) + "-bit samples; " + shownName(out) +
             " gets them reduced to 8 bits");
    }
    if (storage.alpha()) warn(shownName(in) + " has an alpha channel; " + shownName(out) + " gets none");
    // Formats that keep floats and the window receive the float values unchanged.
    if (picture.kind == Kind::Float && !floats && !isTheScreen(out)) {
        // The two ways differ much on small ranges: for data from -1 to 3, clipping gives 0 to 3,
        // nearly black, while stretching gives 0 to 255.
        if (args.flag("--clip")) {
            picture.grey = clipped(picture.values);
            warn("float values clipped to 0 ... 255 and rounded");
        } else {
            picture.grey = stretched(picture.values);
            warn("float values stretched from their min ... max to 0 ... 255 (--clip clips instead)");
        }
        // The kind tells which member holds the pixels, so it has to change together with `grey`;
        // left at Float, it would still point to the unconverted values.
        picture.kind = Kind::Grey;
    }
    // Lets "PGM" count as "pgm" below. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    const std::string lowered = [&] {
        std::string s = suffix;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    // Float data turned to grey above does not come here; only pictures read as colour do.
    if (picture.kind == Kind::Colour && lowered == "pgm") {
        picture.grey = toGrey(picture.colour);
        picture.kind = Kind::Grey;
        warn("colour converted to grey for " + shownName(out));
    }
    writeImage(picture, out, how);
    return 0;
}

// Goes through runEach with a single name, so the table and JSON are reported as for commands with
// many inputs. The image is read in full because its kind can depend on the pixels, as for a PNG
// whose channels are all equal.
int runInfo(const Args& args) {
    const std::string name = args.positionals()[0];
    Report report;
    report.command = "info";
    MemoryBudget budget;
    // Ignores the name it is handed: there is only one input, captured from outside.
    const auto plan = [&](const std::string&, const std::string& path) {
        return infoNeed(claimOf(path, shownName(name)));
    };
    runEach({name}, budget, plan, [&](const std::string&, const std::string& path, Reservation&) {
        const Picture picture = readPicture(path);
        const Storage storage = storageOf(path, picture);
        Section s;
        // The eight headings and the eight cells below must keep the same order, which is also the
        // order the help text promises.
        s.table = Table({"rows", "cols", "kind", "code", "channels", "bits", "alpha", "format"});
        // The cells hold "yes" or "no"; this mark is what lets the JSON show true or false
        // instead.
        s.table.markBoolean("alpha");
        s.table.add({integer(picture.rows()), integer(picture.cols()), kindName(picture.kind), integer(picture.code),
                     integer(storage.channels), integer(storage.bits), storage.alpha() ? "yes" : "no",
                     storage.format});
        return s;
    }, report);
    return printReport(report, args);
}

// "shots/a.png" gives "a.png"; a name without a slash comes back whole.
std::string lastComponent(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Follows the same order as runConvert: display, memory, read. The reservation is held until the
// window call has returned, since the picture is in memory all that time.
int runShow(const Args& args) {
    const std::string& name = args.positionals()[0];
    // Without a display the window system would end the process itself.
    if (!haveDisplay()) throw Failure(noDisplayMessage(shownName(name)));
    const std::string path = readableName(name);
    MemoryBudget budget;
    const Reservation memory = budget.reserve(showNeed(claimOf(path, shownName(name))), shownName(name) + ": ");
    const Picture picture = readPicture(path);
    // Taken from the shown name and not from `path`, so the title matches what the user typed.
    const std::string title = lastComponent(shownName(name));
    constexpr int kWaitThenClose = 3;
    // The kind decides which member is filled, so each branch passes its own. Float values are
    // turned into a temporary grey image for display, and grey is the remaining case.
    if (picture.kind == Kind::Colour) {
        zkMostra(picture.colour, kWaitThenClose, title);
    } else if (picture.kind == Kind::Binary) {
        zkMostra(picture.binary, kWaitThenClose, title);
    } else if (picture.kind == Kind::Float) {
        zkMostra(IMGGRY(picture.values), kWaitThenClose, title);
    } else {
        zkMostra(picture.grey, kWaitThenClose, title);
    }
    return 0;
}

}  // namespace

// The Syntax limits (2 and 2 for convert, 1 and 1 for info and show) are what allow the handlers
// to index positionals() without a check; loosening them here means adding checks there.
std::vector<Command> fileCommands() {
    return {
        {"convert", "an image file to another format",
         "convert IN OUT [--clip] [--format SUF] [--threshold N] [--force] [--max-memory MiB]",
         "Reads IN in any format the library or OpenCV reads (zkLe) and writes OUT in\n"
         "the format of its suffix (zkImp), keeping the pixel kind: grey, colour,\n"
         "binary or float (float data stays exact in .img, .txt and .mat). Float data\n"
         "written to a picture is stretched from its min ... max to 0 ... 255, as\n"
         "ocelo conv does; colour written to .pgm becomes grey. A .pbm file holds\n"
         "black and white only: a binary image goes there as it is, grey and colour\n"
         "ones only with --threshold. A warning on standard error tells when samples\n"
         "of more than 8 bits or an alpha channel are lost. OUT tela shows the image\n"
         "in a window instead (needs a display). OUT may not be IN (unless --force).\n"
         "\n"
         "  --clip        float to 8 bits by clipping to 0 ... 255 instead of stretching\n"
         "  --format SUF  the format of OUT when it is - (standard output)\n"
         "  --threshold N to .pbm, the pixels above N (0 ... 255) are set (white)\n"
         "  --force       let OUT replace IN\n"
         "  --max-memory M at most M MiB: an image that would need more is refused\n"
         "                 before it is read (default: half the memory)\n"
         "\n"
         "examples:\n"
         "  ocelo convert in.tga out.png\n"
         "  cat photo.jpg | ocelo convert - - --format pgm > photo.pgm\n"
         "  ocelo convert scan.png scan.pbm --threshold 127",
         Syntax{{{"--clip", false}, {"--format", true}, {"--threshold", true}, {"--force", false}}, 2, 2},
         runConvert},
        {"info", "an image file's size, kind, storage and format",
         "info FILE [--max-memory MiB] [--json] [--pretty]",
         "Prints one line: rows cols kind code channels bits alpha format. kind is how\n"
         "the command reads it: grey, colour, binary or float; code is the file's\n"
         "TipoImg code (0 for formats only OpenCV reads, such as PNG, whose kind is\n"
         "colour when any pixel's channels differ, else grey). channels, bits and\n"
         "alpha are the file's own (a 16-bit PNG with alpha: 4 16 yes), although the\n"
         "library reads 8-bit samples and no alpha: bits is what one sample takes in\n"
         "the file (a PGM of maxval 1000 or 65535: 16; a MAT-file of doubles: 64; a\n"
         "bitmap: 1). format is told from the file's bytes: png, jpg, pgm, ppm, pbm,\n"
         "bmp, tga, tif, mat, img, txt (the library's own), matrix-text, ...\n"
         "\n"
         "  --max-memory M at most M MiB: an image that would need more is refused\n"
         "                 before it is read (default: half the memory)\n"
         "  --json       one JSON document (alpha as true or false)\n"
         "  --pretty     aligned columns under a header line\n"
         "\n"
         "examples:\n"
         "  ocelo info file.mat\n"
         "  ocelo info photo.jpg --json\n"
         "  cat photo.jpg | ocelo info -",
         Syntax{{{"--json", false}, {"--pretty", false}}, 1, 1}, runInfo},
        {"show", "an image file in a window", "show FILE [--max-memory MiB]",
         "Shows FILE in a window titled with its last path component; any key closes\n"
         "it (h also writes hardcopy.png in the current directory). Needs a display\n"
         "that can be reached.\n"
         "\n"
         "  --max-memory M at most M MiB: an image that would need more is refused\n"
         "                 before it is read (default: half the memory)\n"
         "\n"
         "examples:\n"
         "  ocelo show image.png\n"
         "  cat photo.jpg | ocelo show -",
         Syntax{{}, 1, 1}, runShow},
    };
}

}  // namespace cli
