/*
 * Estimates the most memory that each command holds at once, working from the claims about its
 * inputs instead of their pixels. A function replays its command on a WorkPlan: keep() enters what
 * stays for the rest of the work, during() what one step needs beside it, and needOf() turns the
 * plan's peak into a MemoryNeed with the words for a message. An input whose claim is not known
 * gives unplanned() instead. The steps stand in the order of the work, so a change in what an
 * operation holds, or for how long, has to be repeated here.
 */
#include "plans.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "detect.h"
#include "streams.h"
#include "work_plan.h"
#include "write_memory.h"

namespace cli {

namespace {

// Brings a 64-bit size into the int range that the library's estimates take: -5 becomes 0 and
// 3000000000 becomes 2147483647, where a bare cast could make a huge size negative.
int side(int64_t n) { return static_cast<int>(std::min<int64_t>(std::max<int64_t>(n, 0), INT32_MAX)); }

// Reads the peak at once, so it must be called after the last step has been entered. Setting
// `planned` is what tells this need from the one that unplanned() returns.
MemoryNeed needOf(const WorkPlan& plan, const std::string& what, const std::string& doing) {
    MemoryNeed need;
    need.planned = true;
    need.bytes = plan.peak();
    need.what = what;
    need.doing = doing;
    return need;
}

std::string theImage(const InputClaim& claim) { return "the image (" + claim.describe() + ")"; }

// The read of a picture, which stays for the work.
void planRead(WorkPlan& plan, const ReadPlan& read) {
    // The peak is entered before the result is kept; in the other order the pixels that stay would
    // be counted on top of the read's own peak.
    plan.during(read.peak);
    plan.keep(read.kept);
}

// writeScores: the raw scores in the float formats, else a colour scale.
uint64_t scoresWriteBytes(int64_t rows, int64_t cols, const std::string& name, const PictureOutput& how) {
    if (keepsFloats(outputSuffix(name, how.format))) return valuesWriteBytes(rows, cols, name, how);
    // The coloured picture stays alive while it is written, so its pixels and the writer's needs
    // are added, not compared.
    return sum({imageBytes(Kind::Colour, rows, cols), imageWriteBytes(Kind::Colour, rows, cols, name, how)});
}

// What cv::imread(IMREAD_UNCHANGED) holds when info and convert ask a file
// of a format only OpenCV reads for its own channels and depth: the pixels
// as the file keeps them, beside what its decoder keeps.
uint64_t storageBytes(const InputClaim& claim) {
    // Files with a type code and text matrices need no such extra read, so they add nothing.
    if (claim.code != 0 || claim.matrix_text) return 0;
    for (const char* told : {"png", "pbm", "pgm", "ppm", "mat", "bmp", "dicom", "tga", "txt", "img"}) {
        if (std::strcmp(claim.header.format, told) == 0) return 0;
    }
    const CABECALHO& h = claim.header;
    const uint64_t samples = product({count(h.rows), count(h.cols), count(std::max(1, h.channels))});
    // Bits are raised to at least 8 and rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2
    // bytes a sample. A 640 x 480 file of 3 channels at 16 bits thus counts 921600 samples and
    // 1843200 bytes, before the decoder's and the file's own bytes.
    const uint64_t unchanged = sum({product({samples, count((std::max(8, h.bits) + 7) / 8)}), h.decoder_bytes,
                                    h.file_bytes});
    return std::max(zkMemoriaLe(h, '1'), unchanged);
}

}  // namespace

MemoryNeed unplanned() { return MemoryNeed{}; }

MemoryNeed templateNeed(const InputClaim& templ, bool real) {
    if (!templ.known) return unplanned();
    WorkPlan plan;
    planRead(plan, real ? valuesRead(templ) : greyRead(templ));
    return needOf(plan, "the template (" + templ.describe() + ")", "read");
}

MemoryNeed stackNeed(const std::vector<InputClaim>& templates, bool real) {
    if (templates.empty()) return unplanned();
    // One template of unknown size leaves the total unknown, so the whole need is unplanned.
    for (const InputClaim& t : templates) {
        if (!t.known) return unplanned();
    }
    // The stack is made at the first template's size, then each one is read
    // and moved into its plane.
    WorkPlan plan;
    const InputClaim& first = templates.front();
    const uint64_t planes = count(static_cast<long long>(templates.size()));
    const Kind kind = real ? Kind::Float : Kind::Grey;
    plan.keep(product({planes, imageBytes(kind, first.rows, first.cols)}));
    // The reads come one after another, so they are entered as separate steps: the largest peak
    // counts beside the stack, not the sum of them.
    for (const InputClaim& t : templates) plan.during((real ? valuesRead(t) : greyRead(t)).peak);
    return needOf(plan, "the " + std::to_string(templates.size()) + " templates (" + first.describe() + " each)",
                  "read");
}

MemoryNeed maskImageNeed(const InputClaim& mask) {
    if (!mask.known) return unplanned();
    WorkPlan plan;
    planRead(plan, greyRead(mask));
    return needOf(plan, "the mask image (" + mask.describe() + ")", "read");
}

namespace {

// The library's estimate of the scoring that the work calls.
uint64_t scoringBytes(const MatchWork& work, int rows, int cols, bool multi) {
    const int tr = work.template_rows, tc = work.template_cols;
    // The caller decides `multi` and also uses it to choose the results it keeps, so the estimate
    // and the results describe the same operation.
    if (work.mask_image) {
        return multi ? zkMemoriaMultNCCMascara(rows, cols, work.planes, tr, tc, work.real)
                     : zkMemoriaNCCMascara(rows, cols, tr, tc, work.real);
    }
    return multi ? zkMemoriaMultNCC(rows, cols, work.planes, tr, tc, work.real)
                 : zkMemoriaNCC(rows, cols, tr, tc, work.real);
}

}  // namespace

MemoryNeed matchNeed(const InputClaim& scene, const MatchWork& work) {
    if (!scene.known) return unplanned();
    const int64_t rows = scene.rows, cols = scene.cols;
    const int tr = work.template_rows, tc = work.template_cols;
    const Kind kind = work.real ? Kind::Float : Kind::Grey;
    const uint64_t image = imageBytes(kind, rows, cols), scores = imageBytes(Kind::Float, rows, cols);
    const uint64_t grey = imageBytes(Kind::Grey, rows, cols);
    const uint64_t templ = imageBytes(kind, tr, tc);
    // `several` is enough by itself: a stack that holds a single template still takes the
    // multiple-template path, with its extra plane of template numbers.
    const bool multi = work.several || work.planes > 1;
    const uint64_t stack = product({count(work.planes), templ});
    WorkPlan plan;
    planRead(plan, work.real ? valuesRead(scene) : greyRead(scene));
    const std::string doing = "read and score";
    // Leaves with the cost of the read alone. A template larger in just one direction is enough: 6
    // x 3 does not fit a 5 x 5 scene.
    if (tr > rows || tc > cols) return needOf(plan, theImage(scene), doing);  // refused once read
    if (work.grey_templates) plan.keep(stack);  // the templates made float for this scene
    // The operation takes copies of the scene, the templates and the mask.
    const uint64_t copies = sum({image, stack, work.mask_image ? imageBytes(Kind::Grey, tr, tc) : 0});
    // The copies live as long as the scoring does, so they are added to its estimate in one step,
    // on top of the scene already kept.
    plan.during(sum({copies, scoringBytes(work, side(rows), side(cols), multi)}));
    if (!multi) {
        plan.keep(scores);
    } else {
        plan.keep(sum({scores, product({grey, 2})}));  // the best scores, their 16-bit template numbers
    }
    if (!work.out.empty()) {
        plan.during(scoresWriteBytes(rows, cols, work.out, work.how));
        if (work.template_numbers) {
            // The template numbers are written from a float image of the scores' size, in a step
            // of its own after the scores are written; the two writes do not add up.
            plan.during(sum({scores, valuesWriteBytes(rows, cols, work.out, work.how)}));
        }
    }
    // The search for the best positions, and the sign of each match's own
    // template's score: one template's weights at a time.
    plan.during(zkMemoriaCasamentos(side(rows), side(cols), tr, tc, work.count));
    // Eight bytes for each template cell, so 32 x 32 gives 8192. It is a step apart from the
    // search, as the two do not overlap.
    if (multi && work.absolute) plan.during(product({count(tr), count(tc), 8}));
    if (!work.draw.empty()) {
        // A float scene is drawn on its 8-bit view.
        plan.during(sum({work.real ? grey : 0, imageBytes(Kind::Colour, rows, cols),
                         imageWriteBytes(Kind::Colour, rows, cols, work.draw, work.how)}));
    }
    return needOf(plan, theImage(scene), doing);
}

MemoryNeed pairNeed(const InputClaim& a, const InputClaim& b, bool phase_only, char mode, const std::string& out,
                    const PictureOutput& how, char method) {
    if (!a.known || !b.known) return unplanned();
    const int ar = side(a.rows), ac = side(a.cols), br = side(b.rows), bc = side(b.cols);
    const ReadPlan first = floatRead(a), second = floatRead(b);
    WorkPlan plan;
    planRead(plan, first);
    planRead(plan, second);
    // The result has the first operand's size unless the mode changes it. For 100 x 80 with 5 x 7,
    // 'f' gives 104 x 86 and 'v' gives 96 x 74. The sums are made in 64 bits because side() may
    // return the largest int.
    int64_t rows = ar, cols = ac;
    if (mode == 'f') {
        rows = int64_t{ar} + br - 1;
        cols = int64_t{ac} + bc - 1;
    } else if (mode == 'v') {
        // A second operand larger than the first would give a negative size: 3 - 5 + 1 is -1,
        // which is held at 0.
        rows = std::max<int64_t>(0, int64_t{ar} - br + 1);
        cols = std::max<int64_t>(0, int64_t{ac} - bc + 1);
    }
    const uint64_t result = imageBytes(Kind::Float, rows, cols);
    if (!phase_only) {
        // Any method other than 'd' and 'a' takes the zkMemoriaConv estimate. `method` plays no
        // part when phase_only is set.
        const uint64_t work = method == 'd'   ? zkMemoriaConvDireta(ar, ac, br, bc, mode)
                              : method == 'a' ? zkMemoriaConvAuto(ar, ac, br, bc, mode, false)
                                              : zkMemoriaConv(ar, ac, br, bc, mode, false);
        // The operands count a second time here, beside the ones that planRead() has kept.
        plan.during(sum({first.kept, second.kept, work}));
    } else {
        // Complex copies of both operands, alive until the real part of the
        // complex result has been taken.
        const uint64_t operands = sum({product({first.kept, 2}), product({second.kept, 2})});
        // A complex pixel takes two floats, hence the factor of 2. The filtering and the taking of
        // the real part are separate steps, so the heavier of them sets the peak.
        plan.during(sum({operands, zkMemoriaSpomf(ar, ac, br, bc, mode)}));
        plan.during(sum({operands, product({result, 2}), result}));
    }
    plan.keep(result);
    if (!out.empty()) plan.during(valuesWriteBytes(rows, cols, out, how));
    const std::string operands = phase_only ? "the images (" + a.describe() + " and " + b.describe() + ")"
                                            : theImage(a) + " and the kernel (" + b.describe() + ")";
    return needOf(plan, operands, phase_only ? "read and filter" : "read and convolve");
}

MemoryNeed cannyNeed(const InputClaim& image, const std::string& out, const PictureOutput& how) {
    if (!image.known) return unplanned();
    const int64_t rows = image.rows, cols = image.cols;
    WorkPlan plan;
    // The grey image read is the operation's argument itself.
    const ReadPlan read = greyRead(image);
    // planRead() is not used because the grey image does not outlive the edge search: it counts
    // during the read and the search, and no longer when the edges are written.
    plan.during(read.peak);
    plan.during(sum({read.kept, zkMemoriaCanny(side(rows), side(cols))}));
    plan.keep(imageBytes(Kind::Binary, rows, cols));
    if (!out.empty()) plan.during(imageWriteBytes(Kind::Binary, rows, cols, out, how));
    return needOf(plan, theImage(image), "read and find edges");
}

MemoryNeed gaussNeed(const InputClaim& image, double sigma, const std::string& out, const PictureOutput& how) {
    if (!image.known) return unplanned();
    const int r = side(image.rows), c = side(image.cols);
    const uint64_t grey = imageBytes(Kind::Grey, r, c);
    const uint64_t grey_smoothing = zkMemoriaConvGauss(r, c, sigma, false);  // the smoothed image included
    WorkPlan plan;
    const ReadPlan read = pictureRead(image);
    planRead(plan, read);
    // The kind written differs from the kind read for binary input alone, which is smoothed and
    // saved as grey.
    Kind written = read.kind;
    switch (read.kind) {
        case Kind::Colour:
            // Each channel taken out and smoothed; the three results kept
            // until they are put together.
            for (int channel = 0; channel < 3; ++channel) {
                // The last turn weighs the most: two smoothed channels are already kept while the
                // third is taken out and smoothed.
                plan.during(sum({grey, grey_smoothing}));
                plan.keep(grey);
            }
            break;
        case Kind::Float:
            plan.during(sum({read.kept, zkMemoriaConvGauss(r, c, sigma, true)}));
            break;
        case Kind::Binary:
            // The grey image made from the binary one stays to the end, so it counts in the
            // smoothing step and in the write as well.
            plan.keep(grey);
            written = Kind::Grey;
            plan.during(sum({grey, grey_smoothing}));
            break;
        case Kind::Grey: plan.during(sum({grey, grey_smoothing})); break;
    }
    plan.during(imageWriteBytes(written, r, c, out, how));
    return needOf(plan, theImage(image), "read and smooth");
}

MemoryNeed circlesNeed(const InputClaim& image, const BUSCA_CIRCULOS& search, const std::string& out,
                       const PictureOutput& how, int64_t edge_pixels) {
    if (!image.known) return unplanned();
    const int r = side(image.rows), c = side(image.cols);
    const uint64_t grey = imageBytes(Kind::Grey, r, c), edges = imageBytes(Kind::Binary, r, c);
    WorkPlan plan;
    planRead(plan, pictureRead(image));
    BUSCA_CIRCULOS searched = search;
    // The estimate works on a copy whose rmax is cut to what the image can hold, so a very large
    // rmax does not inflate it. The caller's search is left as it was.
    searched.rmax = std::min(search.rmax, largestRadius(r, c));
    if (search.rmin > searched.rmax) return needOf(plan, theImage(image), "read");  // refused once read
    plan.keep(grey);  // the grey image searched
    plan.during(sum({grey, zkMemoriaCanny(r, c)}));
    plan.keep(edges);
    // A negative edge_pixels means that the edges have not been counted, so each pixel is taken as
    // a voter, the most there can be. Widening r first keeps the product from overflowing an int.
    const int64_t voters = edge_pixels < 0 ? int64_t{r} * c : edge_pixels;
    plan.during(zkMemoriaCirculos(r, c, searched, voters));
    if (!out.empty()) {
        plan.during(sum({imageBytes(Kind::Colour, r, c), imageWriteBytes(Kind::Colour, r, c, out, how)}));
    }
    // A step of 0 or less is raised to 1, which keeps the division below defined.
    const int step = std::max(1, search.step);
    // Counts the radii for the message: from 10 to 20 by 3 gives 10 / 3 + 1 = 4, namely 10, 13, 16
    // and 19. The return above ensures that rmin does not exceed rmax, so there is at least one.
    const uint64_t planes = count((searched.rmax - search.rmin) / step + 1);
    const bool both = search.polarity == POLARIDADE::both;
    MemoryNeed need = needOf(plan, theImage(image),
                  "read and search " + std::to_string(planes) + (planes == 1 ? " radius" : " radii") +
                      (both ? " for bright and dark circles" : ""));
    need.hint = "raise it, narrow the radii or take a larger --step";
    return need;
}

MemoryNeed pyramidNeed(const InputClaim& image, const std::string& out, const PictureOutput& how) {
    if (!image.known) return unplanned();
    const int r = side(image.rows), c = side(image.cols);
    // The layout is half as wide again as the image, rounded down: 101 columns give 101 + 50 =
    // 151. The sum is made in 64 bits, as c may be close to the largest int.
    const int64_t layout_cols = int64_t{c} + c / 2;
    WorkPlan plan;
    const ReadPlan read = pictureRead(image);
    planRead(plan, read);
    const bool colour = read.kind == Kind::Colour;
    // Binary and float pictures are laid out as grey, so they are planned at the grey size from
    // here on.
    const Kind laid = colour ? Kind::Colour : Kind::Grey;
    // The operation's copy of the image (for colour) or the grey image made
    // for it, beside its estimate, which counts the layout.
    plan.during(sum({imageBytes(laid, r, c), zkMemoriaPiramide(r, c, colour)}));
    plan.keep(imageBytes(laid, r, layout_cols));
    plan.during(imageWriteBytes(laid, r, layout_cols, out, how));
    return needOf(plan, theImage(image), "read and lay out");
}

MemoryNeed p2iNeed(const InputClaim& image) {
    if (!image.known) return unplanned();
    const int r = side(image.rows), c = side(image.cols);
    WorkPlan plan;
    const ReadPlan read = greyRead(image);
    plan.during(read.peak);
    // The grey image counts beside the layout's estimate for this step alone. Nothing is kept and
    // no write is planned.
    plan.during(sum({read.kept, zkMemoriaPiramide(r, c, false)}));
    return needOf(plan, theImage(image), "read and lay out");
}

MemoryNeed infoNeed(const InputClaim& image) {
    if (!image.known) return unplanned();
    WorkPlan plan;
    planRead(plan, pictureRead(image));
    // Entered after the picture is kept, since the file is read again while the picture's pixels
    // are still held.
    plan.during(storageBytes(image));
    return needOf(plan, theImage(image), "read");
}

MemoryNeed convertNeed(const InputClaim& image, const std::string& out, const PictureOutput& how) {
    if (!image.known) return unplanned();
    const int64_t rows = image.rows, cols = image.cols;
    WorkPlan plan;
    const ReadPlan read = pictureRead(image);
    planRead(plan, read);
    plan.during(storageBytes(image));
    Kind written = read.kind;
    const std::string suffix = outputSuffix(out, how.format);
    // A float picture turns grey for a suffix that cannot hold floats. The name "tela" is the
    // exception and leaves it float.
    if (read.kind == Kind::Float && !keepsFloats(suffix) && out != "tela") written = Kind::Grey;
    std::string lowered = suffix;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold for characters outside ASCII.
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (read.kind == Kind::Colour && lowered == "pgm") written = Kind::Grey;
    // Both pictures are held while the file is written, but a second one exists only when the kind
    // changes: colour to "PGM" adds a grey image, colour to "png" adds none.
    if (written != read.kind) plan.keep(imageBytes(written, rows, cols));
    plan.during(imageWriteBytes(written, rows, cols, out, how));
    return needOf(plan, theImage(image), "read and convert");
}

MemoryNeed showNeed(const InputClaim& image) {
    if (!image.known) return unplanned();
    WorkPlan plan;
    const ReadPlan read = pictureRead(image);
    planRead(plan, read);
    // The window's copy, and the colour copy it is drawn from.
    plan.during(product({imageBytes(Kind::Colour, image.rows, image.cols), 2}));
    return needOf(plan, theImage(image), "read and show");
}

}  // namespace cli
