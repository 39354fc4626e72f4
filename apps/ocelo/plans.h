// Each subcommand's work on one input, planned before the input is read:
// what it will hold at its peak, from the input's claim (input_claim.h) and
// the run's options. Each plan follows its subcommand's code step by step:
// the read, the images kept while the work goes on, the library's estimate
// of every operation at the claimed size (zkMemoria...), and what the
// command makes itself (score maps, overlays, edges, accumulators, the
// search for peaks, the files encoded for writing). An operation's
// arguments are copies, which count beside the images they are made of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "budget.h"
#include "image_output.h"
#include "input_claim.h"
#include "ocelo.h"

namespace cli {

/// A need that could not be planned: the file's header could not be read.
MemoryNeed unplanned();

/// The template of ncc (read grey, or with `real` by zkLeValores, and kept
/// for the run): its read.
MemoryNeed templateNeed(const InputClaim& templ, bool real = false);

/// The templates of multncc, read one after the other into one stack of
/// the first one's size (float with `real`).
MemoryNeed stackNeed(const std::vector<InputClaim>& templates, bool real = false);

/// The mask image of --mask-image, read grey and kept for the run.
MemoryNeed maskImageNeed(const InputClaim& mask);

/// What ncc and multncc do with one scene.
struct MatchWork {
    int planes = 1;  // 1: ncc (zkNCC); more, or `several`: multncc (zkMultNCC)
    bool several = false;
    bool real = false;             // the float path: the scene read by zkLeValores, the float forms
    bool grey_templates = false;   // on the float path, templates kept grey and made float for the scene
    bool mask_image = false;       // the exact masked forms (zkNCCMascara, zkMultNCCMascara)
    int template_rows = 0;
    int template_cols = 0;
    int count = 5;                  // --top
    bool absolute = false;          // multncc's sign of each match
    std::string out;                // the score map's file, or ""
    bool template_numbers = false;  // multncc's numbers beside a float --out
    std::string draw;               // the drawing's file, or ""
    PictureOutput how;
};
MemoryNeed matchNeed(const InputClaim& scene, const MatchWork& work);

/// conv and spomf: both operands read as float, the operation, the result
/// and its --out. `method` is conv's: 't' the transforms, 'd' the direct
/// sums, 'a' the library's choice.
MemoryNeed pairNeed(const InputClaim& a, const InputClaim& b, bool phase_only, char mode, const std::string& out,
                    const PictureOutput& how, char method = 't');

/// canny of one image.
MemoryNeed cannyNeed(const InputClaim& image, const std::string& out, const PictureOutput& how);

/// gauss.
MemoryNeed gaussNeed(const InputClaim& image, double sigma, const std::string& out, const PictureOutput& how);

/// circles of one image, with `edge_pixels` Canny edge pixels (-1 before
/// they are known: every pixel counts then).
MemoryNeed circlesNeed(const InputClaim& image, const BUSCA_CIRCULOS& search, const std::string& out,
                       const PictureOutput& how, int64_t edge_pixels = -1);

/// pyramid and p2i.
MemoryNeed pyramidNeed(const InputClaim& image, const std::string& out, const PictureOutput& how);
MemoryNeed p2iNeed(const InputClaim& image);

/// info, convert and show.
MemoryNeed infoNeed(const InputClaim& image);
MemoryNeed convertNeed(const InputClaim& image, const std::string& out, const PictureOutput& how);
MemoryNeed showNeed(const InputClaim& image);

}  // namespace cli
