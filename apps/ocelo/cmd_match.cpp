// ncc and multncc: template matching by normalised cross-correlation, over
// one scene or many.
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "budget.h"
#include "commands.h"
#include "detect.h"
#include "image_output.h"
#include "output_plan.h"
#include "draw.h"
#include "output.h"
#include "input_claim.h"
#include "match_help.h"
#include "match_inputs.h"
#include "picture.h"
#include "plans.h"
#include "prepared_templates.h"
#include "report.h"
#include "streams.h"

namespace cli {

namespace {

// Finds where templates lie in scenes and reports the best positions, for one template (ncc) or
// the best of several at each pixel (multncc). Both runners settle the scene names and outputs
// first, then read the templates, since the search settings need their size. runEach then takes
// each scene through a memory plan and the work: read, score, pick matches, write the map and the
// drawing, fill a table. The plan and the work both ask realPathOf whether to take the float path,
// so that the memory reserved fits the work done. Templates and one MemoryBudget are shared by the
// whole run.
constexpr int kDefaultTop = 5;
constexpr int kMostTop = 1000000;
constexpr int kLargestDistance = 1000000;

// --min-distance: pixels, 0 or more.
double distanceOf(const Args& args) {
    const double distance = args.real("--min-distance");
    // The range is tested as a whole and then negated, so that NaN, for which each comparison is
    // false, is refused as well. Both 0 and the upper limit are allowed.
    if (!(distance >= 0 && distance <= kLargestDistance)) {
        throw UsageError("--min-distance must lie in 0 ... " + std::to_string(kLargestDistance) + ", not " +
                         args.text("--min-distance"));
    }
    return distance;
}

// A position: whole numbers, or three decimals for sub-pixel ones.
std::string position(double value, bool subpixel) {
    // Whole positions are rounded, not cut: 11.9 prints as 12, where a cast to int would give 11.
    // With subpixel, 12.3456 prints as 12.346.
    if (!subpixel) return integer(std::lround(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The template's size is part of the search, so this can run just after the templates are read.
// Limits that the user did not give are not touched and keep the defaults of BUSCA_CASAMENTOS.
BUSCA_CASAMENTOS searchOf(const Args& args, int rows, int cols) {
    BUSCA_CASAMENTOS search;
    search.template_rows = rows;
    search.template_cols = cols;
    search.top = args.integer("--top", kDefaultTop, 1, kMostTop);
    search.absolute = args.flag("--abs");
    search.border = args.flag("--border");
    search.subpixel = args.flag("--subpixel");
    if (args.has("--min-score")) search.min_score = static_cast<float>(args.real("--min-score"));
    if (args.has("--min-distance")) search.min_distance = distanceOf(args);
    return search;
}

// Most values are taken from the search rather than from the arguments, so the report shows the
// defaults that were really used. An absent --min-score becomes an empty Json value instead of the
// default number, and mask comes from the arguments because the search does not hold it.
Json searchJson(const Args& args, const BUSCA_CASAMENTOS& search) {
    Json p = Json::object();
    p.set("top", Json::integer(search.top));
    p.set("min_score", args.has("--min-score") ? Json::number(search.min_score) : Json());
    p.set("min_distance", Json::number(search.min_distance));
    p.set("abs", Json::boolean(search.absolute));
    p.set("mask", Json::boolean(args.flag("--mask")));
    p.set("border", Json::boolean(search.border));
    p.set("subpixel", Json::boolean(search.subpixel));
    return p;
}

// --mask keeps each window's statistics whole; --mask-image takes them
// under the mask: one rule at a time.
bool maskFlagOf(const Args& args) {
    const bool mask = args.flag("--mask");
    if (mask && args.has("--mask-image")) {
        throw UsageError("--mask and --mask-image are two rules for masked templates: give one of them");
    }
    return mask;
}

// The templates' files (and the mask image's) as readTemplates takes them.
TemplateFiles templateFiles(const Args& args, const std::vector<std::string>& names, bool single) {
    // paths and shown run in parallel: entry k of both belongs to template k, one for reading and
    // one for messages. The mask fields stay empty without --mask-image.
    TemplateFiles files;
    files.single = single;
    for (const std::string& name : names) {
        files.paths.push_back(readableName(name));
        files.shown.push_back(shownName(name));
    }
    if (args.has("--mask-image")) {
        files.mask_path = readableName(args.text("--mask-image"));
        files.mask_shown = shownName(args.text("--mask-image"));
    }
    return files;
}

// The header and the rows take their fourth column from the same flag, so both have 3 cells for
// ncc and 4 for multncc. The rows keep the order of the matches.
Table matchTable(const std::vector<CASAMENTO>& matches, bool with_template, bool subpixel) {
    Table table(with_template ? std::vector<std::string>{"row", "col", "score", "template"}
                              : std::vector<std::string>{"row", "col", "score"});
    for (const CASAMENTO& m : matches) {
        std::vector<std::string> row{position(m.row, subpixel), position(m.col, subpixel), score(m.score)};
        if (with_template) row.push_back(integer(m.templ));
        table.add(std::move(row));
    }
    return table;
}

// The files a run writes, settled before any work.
struct Outputs {
    std::string out, draw;  // patterns, {} for each scene's name
    PictureOutput how;
    bool template_numbers = false;  // multncc: NAME-template.SUFFIX beside a float --out
};

// The template numbers beside the scores: "best.mat" and "best-template.mat".
std::string templateFileFor(const std::string& scores_name) {
    const size_t dot = scores_name.find_last_of('.');
    const size_t slash = scores_name.find_last_of('/');
    // A dot counts as the start of a suffix just when it lies in the file name itself. In
    // "runs.1/best" the dot at 4 comes before the slash at 6, so the result is
    // "runs.1/best-template" and not a path into another directory.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return scores_name + "-template";
    return scores_name.substr(0, dot) + "-template" + scores_name.substr(dot);
}

// The one rule for whether the second file exists, asked by the output checks, the memory plan and
// the writing, so that they agree. Standard output is left out because a stream has no name beside
// which a second file could be put.
bool writesTemplateNumbers(const Outputs& o, const std::string& out) {
    return o.template_numbers && keepsFloats(outputSuffix(out, o.how.format)) && !isStandardStream(out);
}

// Refuses, before any work, outputs that would replace an input or each
// other and pictures the format cannot hold.
Outputs planOutputs(const Args& args, const std::vector<std::string>& scenes, std::vector<std::string> inputs,
                    bool template_numbers) {
    // The values are given in the order of the struct's fields, so reordering Outputs means
    // reordering this line. An empty out or draw means that this output was not asked for.
    Outputs o{args.text("--out", ""), args.text("--draw", ""), pictureOutputOf(args), template_numbers};
    std::vector<PlannedOutput> planned;
    for (const std::string& scene : scenes) {
        if (!o.out.empty()) {
            const std::string out = outputFor(o.out, scene);
            planned.push_back({"--out", scene, out});
            // The file of template numbers has a name the user never typed. Planning it like the
            // others lets the check catch a clash, such as --draw naming that same file.
            if (writesTemplateNumbers(o, out)) {
                planned.push_back({"the template numbers of --out", scene, templateFileFor(out)});
            }
        }
        if (!o.draw.empty()) {
            planned.push_back({"--draw", scene, outputFor(o.draw, scene)});
        }
    }
    checkPictures(planned, o.how, false);
    // The templates came in as inputs; the scenes, the list file and the mask image join them
    // here, so that an output replacing any of these is noticed. A list given as - is standard
    // input and not a file to protect.
    inputs.insert(inputs.end(), scenes.begin(), scenes.end());
    if (args.has("--list") && args.text("--list") != "-") inputs.push_back(args.text("--list"));
    if (args.has("--mask-image")) inputs.push_back(args.text("--mask-image"));
    checkOutputs(planned, inputs, args.flag("--force"));
    return o;
}

// The scene with each match's template outlined and its rank written.
void drawMatches(const IMGGRY& scene, const std::vector<CASAMENTO>& matches, int rows, int cols,
                 const std::string& name, const PictureOutput& how) {
    // The drawing is made on a colour copy, so the scene's grey pixels stay as they were and the
    // outlines can stand out in colour.
    IMGCOR overlay = toColour(scene);
    for (size_t k = 0; k < matches.size(); ++k) {
        const CASAMENTO& m = matches[k];
        // A match's position is the template's anchor point, not its corner, so the anchor's
        // offset is taken off to reach the top left. Sub-pixel positions are rounded first, since
        // the outline is drawn on whole pixels.
        const int top = static_cast<int>(std::lround(m.row)) - anchor(rows);
        const int left = static_cast<int>(std::lround(m.col)) - anchor(cols);
        // Negative scores, which can be among the matches when the search goes by modulus, get a
        // bluish outline, and the others a red one.
        const COR colour = m.score < 0 ? COR{60, 120, 255} : COR{255, 40, 40};
        // The last row and column belong to the rectangle, hence the - 1: a template of 5 rows
        // with its top at 10 ends at row 14. The number drawn inside is k + 1, so ranks start at 1
        // as in the order of the table.
        drawRectangle(overlay, top, left, top + rows - 1, left + cols - 1, colour);
        drawNumber(overlay, top + 2, left + 2, static_cast<int>(k) + 1, COR{255, 230, 0});
    }
    writeImage(overlay, name, how);
}

// Raw scores in float formats, the colour scale in pictures.
void writeScores(const IMGFLT& scores, const std::string& name, const PictureOutput& how) {
    // The suffix decides, or --format for an output named -. Float formats keep the scores as they
    // are for later computation; a picture gets the map made by scoreMap, from which the exact
    // scores cannot be read back.
    if (keepsFloats(outputSuffix(name, how.format))) {
        writeOutput(name, how.format, [&](const std::string& path) { zkImp(scores, path); });
    } else {
        writeImage(scoreMap(scores), name, how);
    }
}

// Template numbers as float data, whatever integer type holds them.
template <class Numbers>
IMGFLT asFloat(const Numbers& numbers) {
    IMGFLT values(numbers.rows(), numbers.cols());
    // A float holds whole numbers exactly up to 16777216, far above the range of a 16-bit number,
    // so template numbers of that type survive the conversion unchanged.
    for (int k = 0; k < numbers.total(); ++k) values.data()[k] = static_cast<float>(numbers.data()[k]);
    return values;
}

// What the plan of one scene's work needs to know of the run.
MatchWork matchWorkOf(const Outputs& o, const std::string& scene, const BUSCA_CASAMENTOS& search,
                      const MatchTemplates& templates, bool real) {
    MatchWork work;
    work.planes = templates.planes();
    work.real = real;
    // Marks the mixed case: the scene needs the float path while the templates were read as grey.
    // When the templates are real themselves, this is false.
    work.grey_templates = real && !templates.real;
    work.mask_image = templates.masked;
    work.template_rows = search.template_rows;
    work.template_cols = search.template_cols;
    work.count = search.top;
    work.absolute = search.absolute;
    work.how = o.how;
    // The output names are worked out for this scene, as planOutputs did. An output that was not
    // asked for leaves its field untouched, and runMultNcc sets the field several itself
    // afterwards.
    if (!o.out.empty()) {
        work.out = outputFor(o.out, scene);
        work.template_numbers = writesTemplateNumbers(o, work.out);
    }
    if (!o.draw.empty()) work.draw = outputFor(o.draw, scene);
    return work;
}

// The path a scene takes: the float one when it or the templates hold
// deeper samples than 8 bits.
bool realPathOf(const InputClaim& scene, const MatchTemplates& templates) {
    // Real templates put all scenes on the float path. Otherwise each scene decides for itself, so
    // in one run a 16-bit scene can take the float path while its 8-bit neighbours take the other.
    return templates.real || deepSamples(scene);
}

// The sizes that the scenes' headers claim (standard input and files
// whose header cannot be read claim none), for the prepared templates.
std::vector<SceneSize> claimedSizes(const std::vector<std::string>& scenes, const MatchTemplates& templates) {
    std::vector<SceneSize> sizes;
    // With fewer than two scenes no sizes are collected, and their headers are not opened at this
    // point. The plan in runNcc still makes its own claim for each scene.
    if (scenes.size() < 2) return sizes;
    for (const std::string& name : scenes) {
        // Pipes are read once, by the run: only regular files are claimed here.
        std::error_code unknown;
        // The overload with an error code returns false instead of throwing, so a missing file is
        // merely left out here. Its failure is then met when the run comes to that scene.
        if (isStandardStream(name) || !std::filesystem::is_regular_file(name, unknown)) continue;
        const InputClaim claim = claimOf(name, shownName(name));
        // The upper limits protect the casts in the next statement: a header may claim more rows
        // than an int can hold. Such a scene, like one with an empty or unknown size, just adds no
        // entry.
        if (!claim.known || claim.rows <= 0 || claim.cols <= 0 || claim.rows > INT_MAX || claim.cols > INT_MAX) continue;
        sizes.push_back({static_cast<int>(claim.rows), static_cast<int>(claim.cols), realPathOf(claim, templates)});
    }
    return sizes;
}

// Whether any score is defined (a template without contrast has none).
bool hasScore(const IMGFLT& scores) {
    // Both factors are widened before the multiplication, since a product of two ints could
    // overflow for a very large map. The search below stops at the first finite score.
    const size_t n = static_cast<size_t>(scores.rows()) * static_cast<size_t>(scores.cols());
    return std::any_of(scores.data(), scores.data() + n, [](float v) { return std::isfinite(v); });
}

// One of the two outputs on standard output is enough to move the result lines to the messages
// stream, where they cannot mix with the data.
Stream resultsStream(const Outputs& o) {
    return isStandardStream(o.out) || isStandardStream(o.draw) ? Stream::Messages : Stream::Output;
}

// The scenes and the template: with --template every positional is a
// scene; without it the last positional is the template.
std::vector<std::string> nccScenes(const Args& args, std::string& templ_name) {
    const std::vector<std::string>& names = args.positionals();
    if (args.has("--template")) {
        templ_name = args.text("--template");
        // Standard input can be read just once. If both the list of names and the template were to
        // come from it, one would consume the other's data, so the pair is refused.
        if (templ_name == "-" && args.text("--list", "") == "-") {
            throw UsageError("--list - reads the names from standard input, so the template cannot also be -");
        }
        return inputNames(args, 0);
    }
    // With --list the scenes come from the list, and the single positional is the template. A
    // second one would leave it unclear whether it is a scene, so any count but 1 is refused,
    // including 0.
    if (args.has("--list")) {
        if (names.size() != 1) {
            throw UsageError("with --list, the one argument is the TEMPLATE (or give it with --template)");
        }
    } else if (names.size() < 2) {
        throw UsageError("expected at least 2 arguments (IMAGE... TEMPLATE), got " + std::to_string(names.size()));
    }
    // By now there is at least one positional, so back() is valid. The 1 in the next call keeps
    // this last name, the template, out of the scenes.
    templ_name = names.back();
    return inputNames(args, 0, 1);
}

int runNcc(const Args& args) {
    std::string templ_name;
    const std::vector<std::string> scenes = nccScenes(args, templ_name);
    const bool mask = maskFlagOf(args);
    // Comes before the templates are read, so a bad output name costs no work. The false says that
    // ncc writes no template numbers: with one template they would all be the same.
    const Outputs outputs = planOutputs(args, scenes, {templ_name}, false);
    MemoryBudget budget;
    const MatchTemplates templates = readTemplates(templateFiles(args, {templ_name}, true), budget);
    const BUSCA_CASAMENTOS search = searchOf(args, templates.rows(), templates.cols());

    // The templates are prepared once, before the run, for the sizes that the scenes' headers
    // claim, and are then shared by the scenes. The object refers to the budget too, so it is made
    // after it and before runEach.
    const PreparedTemplates prepared(templates, mask, claimedSizes(scenes, templates), scenes.size(),
                                     cv::getNumThreads(), budget);

    Report report;
    report.command = "ncc";
    report.parameters = searchJson(args, search);
    report.parameters.set("template", aboutTemplates(templates, true));
    const auto plan = [&](const std::string& name, const std::string& path) {
        const InputClaim claim = claimOf(path, shownName(name));
        return matchNeed(claim, matchWorkOf(outputs, name, search, templates, realPathOf(claim, templates)));
    };
    runEach(scenes, budget, plan, [&](const std::string& name, const std::string& path, Reservation&) {
        // Works out the path from the file's claim in the same way as the plan did, so the scene
        // is read in the form for which the memory was reserved.
        const bool real = realPathOf(claimOf(path, shownName(name)), templates);
        const MatchScene scene = readScene(path, shownName(name), real);
        refuseLargerTemplate(scene, templates);
        PreparedTemplates::Found found;
        // The whole score map is needed when it is to be written, and the matches are then taken
        // from that same map. Without --out, find goes straight to the matches and also says
        // whether any score was defined.
        if (!outputs.out.empty()) {
            const IMGFLT scores = prepared.score(scene);
            writeScores(scores, outputFor(outputs.out, name), outputs.how);
            found.matches = zkCasamentos(scores, search);
            // No matches is not yet a failure: --min-score may have turned them all down. The map
            // is searched just in that case, because one match already proves that a score exists.
            found.any_score = !found.matches.empty() || hasScore(scores);
        } else {
            found = prepared.find(scene, search);
        }
        const std::vector<CASAMENTO>& matches = found.matches;
        // Separates a template that cannot be scored anywhere from one that was merely not found.
        // The latter goes on and gives an empty table.
        if (!found.any_score) throw Failure("no position has a score: the template has no contrast");
        if (!outputs.draw.empty()) {
            drawMatches(drawableScene(scene), matches, templates.rows(), templates.cols(),
                        outputFor(outputs.draw, name), outputs.how);
        }
        Section s;
        s.about = aboutScene(scene);
        s.table = matchTable(matches, false, search.subpixel);
        return s;
    }, report);
    return printReport(report, args, resultsStream(outputs));
}

int runMultNcc(const Args& args) {
    const std::vector<std::string>& names = args.positionals();
    const bool listed = args.has("--list");
    // With --list the positionals are all templates, so they start at 0; without it position 0 is
    // the one scene. The test below therefore asks for 1 name with --list and 2 without.
    const size_t first_template = listed ? 0 : 1;
    if (names.size() < first_template + 1) {
        throw UsageError("expected at least 2 arguments (IMAGE TEMPLATE...), got " + std::to_string(names.size()));
    }
    const bool mask = maskFlagOf(args);
    // Passing the full count of positionals leaves them all out of the scenes, so with --list the
    // names come from the list alone.
    const std::vector<std::string> scenes =
        listed ? inputNames(args, names.size()) : std::vector<std::string>{names[0]};
    const std::vector<std::string> templ_names(names.begin() + static_cast<long>(first_template), names.end());
    const Outputs outputs = planOutputs(args, scenes, templ_names, true);

    MemoryBudget budget;
    const MatchTemplates templates = readTemplates(templateFiles(args, templ_names, false), budget);
    const BUSCA_CASAMENTOS search = searchOf(args, templates.rows(), templates.cols());

    Report report;
    report.command = "multncc";
    report.parameters = searchJson(args, search);
    report.parameters.set("templates", aboutTemplates(templates, false));
    const auto plan = [&](const std::string& name, const std::string& path) {
        const InputClaim claim = claimOf(path, shownName(name));
        MatchWork work = matchWorkOf(outputs, name, search, templates, realPathOf(claim, templates));
        // Tells the estimate that the scores of several templates are combined into best and
        // which. It is set even when a single template was given, since the work below takes the
        // same route.
        work.several = true;
        return matchNeed(claim, work);
    };
    runEach(scenes, budget, plan, [&](const std::string& name, const std::string& path, Reservation&) {
        const bool real = realPathOf(claimOf(path, shownName(name)), templates);
        const MatchScene scene = readScene(path, shownName(name), real);
        refuseLargerTemplate(scene, templates);
        // Two maps of the scene, filled together: the best score at each pixel and the number of
        // the template that gave it. They are local, so scenes worked on side by side do not share
        // them.
        IMGFLT best;
        IMGSHT which;
        scoreTemplates(scene, templates, mask, search.absolute, best, which);
        if (!outputs.out.empty()) {
            const std::string out = outputFor(outputs.out, name);
            writeScores(best, out, outputs.how);
            // The same test as in planOutputs, so just a file that was checked there is written.
            // The numbers are turned into floats because the file beside the scores has the same
            // float format.
            if (writesTemplateNumbers(outputs, out)) zkImp(asFloat(which), templateFileFor(out));
        }
        std::vector<CASAMENTO> matches = zkCasamentos(best, which, search);
        if (matches.empty() && !hasScore(best)) throw Failure("no position has a score: no template has contrast");
        // The best moduli come without their signs: each match's own
        // template gives it.
        if (search.absolute) signMatches(scene, templates, mask, matches);
        // Comes after the signs are restored, because drawMatches picks the outline's colour by
        // the sign of the score. Drawn earlier, matches found with --abs would all look positive.
        if (!outputs.draw.empty()) {
            drawMatches(drawableScene(scene), matches, templates.rows(), templates.cols(),
                        outputFor(outputs.draw, name), outputs.how);
        }
        Section s;
        s.about = aboutScene(scene);
        s.table = matchTable(matches, true, search.subpixel);
        return s;
    }, report);
    return printReport(report, args, resultsStream(outputs));
}

}  // namespace

std::vector<Command> matchCommands() {
    // The entries below keep pointers into these two texts, so they are static and stay valid
    // after the function returns.
    static const std::string ncc_help = nccHelp();
    static const std::string multncc_help = multNccHelp();
    const std::vector<OptionSpec> options{
        {"--abs", false},    {"--mask", false},   {"--mask-image", true}, {"--top", true},
        {"--min-score", true}, {"--min-distance", true}, {"--subpixel", false},
        {"--border", false}, {"--out", true},     {"--draw", true},      {"--format", true},
        {"--threshold", true}, {"--force", false}, {"--list", true},     {"--json", false},
        {"--pretty", false}, {"--threads", true}};
    // ncc takes the options of multncc and --template besides. A copy is extended, so that multncc
    // goes on refusing --template: its templates are positionals.
    std::vector<OptionSpec> ncc_options = options;
    ncc_options.push_back({"--template", true});
    // The least counts are as low as the loosest form allows: 0 for ncc, where --template and
    // --list can replace all positionals, and 1 for multncc, where --list replaces the scene.
    // nccScenes and runMultNcc check the stricter cases, with a message that fits the form used.
    return {
        {"ncc", "the best positions of a template (normalised cross-correlation)",
         "ncc IMAGE... TEMPLATE [--top K] [--min-score S] [--min-distance D] [--abs] "
         "[--mask | --mask-image M] [--border] [--subpixel] [--out MAP] [--draw FILE] "
         "[--threshold N] [--force] [--list FILE] [--threads N] [--max-memory MiB] [--json] [--pretty]\n"
         "       ocelo ncc --template TEMPLATE IMAGE... [the same options]",
         ncc_help.c_str(), Syntax{ncc_options, 0, -1}, runNcc},
        {"multncc", "the best of several templates at every pixel",
         "multncc IMAGE TEMPLATE... [--top K] [--min-score S] [--min-distance D] [--abs] "
         "[--mask | --mask-image M] [--border] [--subpixel] [--out MAP] "
         "[--draw FILE] [--threshold N] [--force] [--list FILE] [--threads N] [--max-memory MiB] [--json] "
         "[--pretty]",
         multncc_help.c_str(), Syntax{options, 1, -1}, runMultNcc},
    };
}

}  // namespace cli
