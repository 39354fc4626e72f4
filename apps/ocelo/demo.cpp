// demo: the library on a scene it makes itself. Every step's result is
// checked against what the scene holds by construction, its pictures are
// written, and a table tells what was expected, what was found and how long
// it took.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "demo_scene.h"
#include "detect.h"
#include "draw.h"
#include "output.h"

namespace cli {

namespace {

// The limit is inclusive and applies to row, column and radius separately. The help text of demo
// quotes it as 2 pixels, so the two change together.
constexpr double kCircleTolerance = 2;  // pixels, for centres and radii

std::string point(int row, int col) { return "(" + std::to_string(row) + "," + std::to_string(col) + ")"; }

// Gathers the table and the pass count side by side; the failures counted here decide the exit
// status of the demo.
class Report {
public:
    // Five columns, matched in number and order by the cells that row() adds.
    Report() : table_({"step", "expected", "found", "time", "result"}) {}

    // A step's rows: its time goes on the first one only.
    void row(const std::string& step, const std::string& expected, const std::string& found, bool ok,
             double milliseconds = -1) {
        char time[32] = "";
        // The negative default leaves the time cell empty, while a measured zero still prints as
        // "0.0 ms".
        if (milliseconds >= 0) std::snprintf(time, sizeof time, "%.1f ms", milliseconds);
        table_.add({step, expected, found, time, ok ? "ok" : "FAILED"});
        // Each row counts as one check, including the continuation rows that carry no time or no
        // step name.
        ++checks_;
        failures_ += ok ? 0 : 1;
    }
    std::string text() const {
        return table_.text(true) + "\n" + std::to_string(checks_ - failures_) + " of " + std::to_string(checks_) +
               " checks passed\n";
    }
    // True as well for a report without rows, since only failures are counted.
    bool passed() const { return failures_ == 0; }

private:
    Table table_;
    int checks_ = 0;
    int failures_ = 0;
};

// Runs from its construction and is not stopped by a reading. The steady clock keeps a change of
// the system time from distorting the result.
class Stopwatch {
public:
    double milliseconds() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A match with the size of the template that made it, for the overlay.
struct Framed {
    CASAMENTO match;
    int rows;
    int cols;
};

int cell(double position) { return static_cast<int>(std::lround(position)); }

std::string describe(const CASAMENTO& m) { return point(cell(m.row), cell(m.col)) + " " + score(m.score); }

// The best positions, border ones included.
BUSCA_CASAMENTOS everywhere(int rows, int cols, int count) {
    BUSCA_CASAMENTOS search;
    search.template_rows = rows;
    search.template_cols = cols;
    // Callers still allow for fewer matches than count: singleMatch tests for an empty list and
    // stackMatch for a short one.
    search.top = count;
    search.border = true;
    return search;
}

// One template alone, the position checked exactly.
void singleMatch(const std::string& step, const IMGGRY& image, const IMGGRY& templ, const Placement& at, bool mask,
                 const std::string& picture, Report& report, std::vector<Framed>& found) {
    Stopwatch watch;
    const IMGFLT scores = zkNCC(image, templ, mask);
    const std::vector<CASAMENTO> best = zkCasamentos(scores, everywhere(templ.rows(), templ.cols(), 1));
    const double time = watch.milliseconds();
    // The time was read just before, so encoding and writing the picture do not count towards the
    // step.
    zkImp(scoreMap(scores), picture);
    // Only the rounded position decides; the score is shown but not judged.
    const bool ok = !best.empty() && cell(best[0].row) == at.row && cell(best[0].col) == at.col;
    report.row(step, point(at.row, at.col), best.empty() ? "nothing" : describe(best[0]), ok, time);
    // A match at the wrong place is kept too, so the overlay shows where the search went instead.
    if (!best.empty()) found.push_back(Framed{best[0], templ.rows(), templ.cols()});
}

// The stack with absolute scores: each pasted copy, inverted or not, found
// at its position with its own template.
void stackMatch(const Scene& scene, const std::string& dir, Report& report, std::vector<Framed>& found) {
    Stopwatch watch;
    IMGFLT best;
    IMGSHT which;
    zkMultNCC(scene.image, scene.stack, best, which, true, false);
    // One match is requested per pasted copy, with none to spare: a false peak among them pushes a
    // true copy out, which then shows up as a failed row.
    const int count = static_cast<int>(scene.stack_at.size());
    std::vector<CASAMENTO> matches =
        zkCasamentos(best, which, everywhere(scene.stack.rows(), scene.stack.cols(), count));
    const double time = watch.milliseconds();
    // Called after the time is read, so its work stays out of the step's figure, and before any
    // match is described or framed.
    zkSinaisCasamentos(scene.image, scene.stack, false, matches);
    zkImp(scoreMap(best), dir + "/multncc_abs.png");
    for (int k = 0; k < count; ++k) {
        const Placement& at = scene.stack_at[k];
        const CASAMENTO* hit = nullptr;
        // Position and template index must both agree, so the right place found with another
        // template is a miss. This relies on stack_at[k] being the placement of plane k of the
        // stack.
        for (const CASAMENTO& m : matches) {
            if (cell(m.row) == at.row && cell(m.col) == at.col && m.templ == k) hit = &m;
        }
        const std::string step = "multncc --abs #" + std::to_string(k) + (at.inverted ? " inverted" : "");
        const std::string expected = point(at.row, at.col) + " #" + std::to_string(k);
        std::string seen = "missing";
        if (hit) {
            seen = describe(*hit) + " #" + std::to_string(hit->templ);
            found.push_back(Framed{*hit, scene.stack.rows(), scene.stack.cols()});
        } else if (k < static_cast<int>(matches.size())) {
            // Shows the k-th match in list order as a hint, which need not be the one closest to
            // the missing copy. When the list is shorter than that, "missing" stands.
            seen = "instead " + describe(matches[k]) + " #" + std::to_string(matches[k].templ);
        }
        report.row(step, expected, seen, hit != nullptr, k == 0 ? time : -1);
    }
}

// Each match found framed by its template's window, the anchor crossed.
void matchOverlay(const Scene& scene, const std::vector<Framed>& found, const std::string& name) {
    IMGCOR overlay = toColour(scene.image);
    for (const Framed& f : found) {
        const int row = cell(f.match.row), col = cell(f.match.col);
        // The match position is the template's anchor, so the window starts that far up and to the
        // left. The far corner is inclusive, hence the - 1: a 5-row template with its top at row
        // 10 is framed from row 10 to row 14.
        const int top = row - anchor(f.rows), left = col - anchor(f.cols);
        drawRectangle(overlay, top, left, top + f.rows - 1, left + f.cols - 1, COR{255, 40, 40});
        drawCross(overlay, row, col, 3, COR{255, 220, 0});
    }
    zkImp(overlay, name);
}

// Compares each coordinate by itself, not the distance between centres: a circle off by 2 rows and
// 2 columns still passes, though it is about 2.8 pixels away.
bool near(const CIRCULO& c, const Disc& d) {
    return std::abs(c.row - d.row) <= kCircleTolerance && std::abs(c.col - d.col) <= kCircleTolerance &&
           std::abs(c.radius - d.radius) <= kCircleTolerance;
}

void circles(const Scene& scene, const std::string& dir, Report& report) {
    BUSCA_CIRCULOS search;
    search.rmin = scene.rmin;
    search.rmax = scene.rmax;
    // As many circles as discs are asked for, so each false one can cost a true one its place.
    search.top = static_cast<int>(scene.discs.size());
    Stopwatch watch;
    const std::vector<CIRCULO> found = zkCirculos(scene.image, search);
    const double time = watch.milliseconds();

    // The pictures of the search's steps: its edges and one radius's votes.
    const IMGBIN edges = zkCanny(scene.image, search.canny_low, search.canny_high, search.aperture);
    zkImp(edges, dir + "/edges.png");
    // Needs a scene of at least two discs. The radius is passed as both ends of the range below,
    // so the votes hold one plane, read as votes(0).
    const int radius = scene.discs[1].radius;
    I3DFLT votes;
    zkHouCir(scene.image, edges, votes, search.aperture, radius, radius, search.step, search.spread);
    zkImp(heatMap(votes(0)), dir + "/accumulator_r" + std::to_string(radius) + ".png");
    IMGCOR overlay = toColour(scene.image);
    for (const CIRCULO& c : found) {
        drawCircle(overlay, c.row, c.col, c.radius, COR{255, 40, 40});
        drawCross(overlay, c.row, c.col, 3, COR{255, 220, 0});
    }
    zkImp(overlay, dir + "/circles.png");

    for (size_t k = 0; k < scene.discs.size(); ++k) {
        const Disc& d = scene.discs[k];
        const CIRCULO* hit = nullptr;
        for (const CIRCULO& c : found) {
            // The first circle near the disc wins. Circles are not struck off once matched, so the
            // scene's discs must differ by more than the tolerance allows for each to need its own
            // circle.
            if (!hit && near(c, d)) hit = &c;
        }
        const std::string expected = point(d.row, d.col) + " r" + std::to_string(d.radius);
        const std::string seen = hit ? point(hit->row, hit->col) + " r" + std::to_string(hit->radius) + " " +
                                           amount(hit->votes) + " votes"
                                     : "missing";
        // The radius range and the time head the first row only; the following rows belong to the
        // same step.
        report.row(k == 0 ? "circles r" + std::to_string(search.rmin) + "-" + std::to_string(search.rmax) : "",
                   expected, seen, hit != nullptr, k == 0 ? time : -1);
    }
}

// The layout's levels halve down to the last one with 2 rows and 2 columns,
// and a point of every level maps back to the block it came from.
void pyramid(const Scene& scene, const std::string& dir, Report& report) {
    Stopwatch watch;
    IMGGRY layout;
    std::vector<BOX> boxes;
    piramide(scene.image, layout, boxes);
    const double time = watch.milliseconds();
    zkImp(layout, dir + "/pyramid.png");

    std::vector<std::string> expected_sizes;
    int rows = scene.image.rows(), cols = scene.image.cols();
    bool sizes_ok = true;
    // Works out the sizes independently of piramide, with integer division dropping odd
    // remainders. A 480 x 640 scene gives 240x320, 120x160, 60x80, 30x40, 15x20, 7x10 and 3x5,
    // then stops at 1x2: 8 levels in all.
    for (size_t k = 0; rows > 1 && cols > 1; ++k, rows /= 2, cols /= 2) {
        expected_sizes.push_back(std::to_string(rows) + "x" + std::to_string(cols));
        // The test of k guards the indexing when piramide made too few levels. Box corners are
        // inclusive, so a size is the difference plus 1.
        sizes_ok = sizes_ok && k < boxes.size() && boxes[k].lin1 - boxes[k].lin0 + 1 == rows &&
                   boxes[k].col1 - boxes[k].col0 + 1 == cols;
    }
    // The loop notices missing or wrong levels; this catches surplus ones.
    sizes_ok = sizes_ok && boxes.size() == expected_sizes.size();
    // front() and back() need at least one expected level, so the scene must have 2 or more rows
    // and columns.
    report.row("pyramid", std::to_string(expected_sizes.size()) + " levels, " + expected_sizes.front() + " to " +
                              expected_sizes.back(),
               std::to_string(boxes.size()) + " levels" + (sizes_ok ? ", sizes as expected" : ", sizes differ"),
               sizes_ok, time);

    // The first disc's centre in every level, back to full size.
    const Disc& d = scene.discs[0];
    int mapped = 0;
    for (size_t k = 0; k < boxes.size(); ++k) {
        // Shifting by k gives the centre's place within level k, and the box's corner moves it
        // into the layout. Where halving dropped a remainder, the last full-size rows have no
        // counterpart: level 7 of 480 rows has 3 rows covering 0 to 383, so the disc's centre must
        // lie above row 384.
        const int r = boxes[k].lin0 + (d.row >> k), c = boxes[k].col0 + (d.col >> k);
        int full_row = 0, full_col = 0, level = 0;
        bool in = false;
        p2i(boxes, r, c, full_row, full_col, level, in);
        const int block = 1 << k;
        // p2i answers with the last pixel of the block, not with the centre itself. For row 100 at
        // level 3, 100 >> 3 is 12 and the block is 8 wide, so (12 + 1) * 8 - 1 = 103 is expected,
        // the end of rows 96 to 103.
        mapped += in && level == static_cast<int>(k) && full_row == ((d.row >> k) + 1) * block - 1 &&
                  full_col == ((d.col >> k) + 1) * block - 1;
    }
    // All levels share this one row, which passes only if every one of them mapped back.
    report.row("p2i", point(d.row, d.col) + " from all " + std::to_string(boxes.size()) + " levels",
               std::to_string(mapped) + " mapped back", mapped == static_cast<int>(boxes.size()));
}

int runDemo(const Args& args) {
    const std::string dir = args.positionals().empty() ? "ocelo-demo" : args.positionals()[0];
    // Creates missing parent directories too and accepts a directory that is already there; other
    // failures throw before any step runs.
    std::filesystem::create_directories(dir);
    Report report;

    Stopwatch watch;
    const Scene scene = makeScene();
    const double made = watch.milliseconds();
    zkImp(scene.image, dir + "/scene.png");
    zkImp(scene.single, dir + "/template_single.png");
    zkImp(scene.masked, dir + "/template_masked.png");
    for (int k = 0; k < scene.stack.planes(); ++k) {
        zkImp(scene.stack(k), dir + "/template_stack" + std::to_string(k) + ".png");
    }
    // The 2 stands for the single and the masked template, which are held outside the stack.
    const int patches = 2 + scene.stack.planes();
    report.row("scene", std::to_string(patches) + " patches, " + std::to_string(scene.discs.size()) + " discs",
               std::to_string(scene.image.rows()) + "x" + std::to_string(scene.image.cols()) + " in scene.png",
               scene.image.rows() > 0 && scene.image.cols() > 0, made);

    // Filled by the three matching steps and drawn by matchOverlay, which therefore has to come
    // after them.
    std::vector<Framed> found;
    singleMatch("ncc", scene.image, scene.single, scene.single_at, false, dir + "/ncc.png", report, found);
    singleMatch("ncc --mask", scene.image, scene.masked, scene.masked_at, true, dir + "/ncc_mask.png", report, found);
    stackMatch(scene, dir, report, found);
    matchOverlay(scene, found, dir + "/matches.png");
    circles(scene, dir, report);
    pyramid(scene, dir, report);

    // The table goes out in one piece at the end, so an exception in an earlier step leaves
    // pictures behind but no table.
    emit(Stream::Output, report.text() + "pictures in " + dir + "/\n");
    return report.passed() ? 0 : 1;
}

}  // namespace

// No options and at most one positional, which is why runDemo tests for an empty list before
// taking DIR. The scene size and the tolerance are spelled out in the help and must follow the
// code.
std::vector<Command> demoCommands() {
    return {
        {"demo", "every operation on a scene it makes, checked", "demo [DIR] [--max-memory MiB]",
         "Makes a 480 x 640 scene (a textured ground, cut-out patches at known places,\n"
         "some contrast-inverted, bright discs of known centres and radii, noise),\n"
         "then runs template matching (single, masked, and a stack with absolute\n"
         "scores), the circle transform with its peaks, and the pyramid with p2i.\n"
         "Every result is checked against the scene (positions exactly, circles within\n"
         "2 pixels), the pictures go to DIR (default ocelo-demo), and a table shows\n"
         "each step, what was expected, what was found and the time taken. The exit\n"
         "status is 1 when anything was not found.\n"
         "\n"
         "  --max-memory M  at most M MiB for the library's work (default: half the\n"
         "                  memory)\n"
         "\n"
         "examples:\n"
         "  ocelo demo\n"
         "  ocelo demo pictures",
         Syntax{{}, 0, 1}, runDemo},
    };
}

}  // namespace cli
