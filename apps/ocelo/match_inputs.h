// What ncc and multncc score: the scenes and the templates at the depth
// they are scored at, the mask image, and the library's calls on them.
// Two files of 8 bits a sample keep the grey path (zkNCC on IMGGRY); a
// scene goes the float path (zkLeValores, zkNCC on IMGFLT) when it or the
// templates claim deeper samples (more than 8 bits, or floats), the
// templates then taken as float too.
#pragma once

#include <string>
#include <vector>

#include "budget.h"
#include "input_claim.h"
#include "json.h"
#include "ocelo.h"

namespace cli {

/// Whether the file claims samples deeper than 8 bits (16-bit PNG, TIFF,
/// PGM of a maxval above 255, float TIFF, PFM, float .img and .mat, ...).
/// A claim that could not be read counts as 8 bits: the reader tells why.
bool deepSamples(const InputClaim& claim);

/// One scene as its path holds it: `values` on the float path, else `grey`.
struct MatchScene {
    bool real = false;
    IMGGRY grey;
    IMGFLT values;

    int rows() const { return real ? values.rows() : grey.rows(); }
    int cols() const { return real ? values.cols() : grey.cols(); }
};

/// Reads the scene at `path` (`shown` names it): grey (zkLe), or with
/// `real` its own values (zkLeValores), refusing NaN and infinities.
MatchScene readScene(const std::string& path, const std::string& shown, bool real);

/// The scene to draw on: the grey scene, or the float one laid on 0 ... 255
/// from its least to its greatest value (0 everywhere for a flat one).
IMGGRY drawableScene(const MatchScene& scene);

/// The templates of a run, one plane each (ncc has one), all of one size,
/// and the mask image when --mask-image names one.
struct MatchTemplates {
    bool real = false;  // some template claims deep samples: all are read as float
    I3DGRY grey;        // filled when not `real`
    I3DFLT values;      // filled when `real`
    std::vector<std::string> names;  // as messages name them
    bool masked = false;             // --mask-image
    IMGGRY mask;
    std::string mask_name;

    int planes() const { return real ? values.planes() : grey.planes(); }
    int rows() const { return real ? values.rows() : grey.rows(); }
    int cols() const { return real ? values.cols() : grey.cols(); }
};

/// --json's "rows", "cols" and "samples" ("8-bit" or "float") of a scene.
Json aboutScene(const MatchScene& scene);

/// Refuses (Failure) templates larger than the scene.
void refuseLargerTemplate(const MatchScene& scene, const MatchTemplates& templates);

/// --json's "file" (`single`) or "files", "rows", "cols", "samples" and
/// "mask_image" (its name, or null) of the templates.
Json aboutTemplates(const MatchTemplates& templates, bool single);

/// The files of the templates (`paths` read, `shown` as messages name
/// them) and of the mask image ("" for none).
struct TemplateFiles {
    std::vector<std::string> paths, shown;
    std::string mask_path, mask_shown;
    bool single = false;  // ncc's one template: its plan is worded so
};

/// Plans (a Failure past the budget's limit), reads and keeps for the run
/// the templates, then the mask image (grey). A Failure for templates of
/// different sizes, a mask image of another size, or NaN and infinities in
/// a template where they count (under the mask image's set pixels, or
/// anywhere without one); the readers' own for unreadable files.
MatchTemplates readTemplates(const TemplateFiles& files, MemoryBudget& budget);

/// The scores of the first template over the scene: zkNCC (`mask` is
/// --mask's flag) or, with a mask image, zkNCCMascara; float forms on the
/// float path.
IMGFLT scoreTemplate(const MatchScene& scene, const MatchTemplates& templates, bool mask);

/// zkMultNCC (or zkMultNCCMascara) of every template over the scene.
void scoreTemplates(const MatchScene& scene, const MatchTemplates& templates, bool mask, bool absolute,
                    IMGFLT& best, IMGSHT& which);

/// Gives the matches of absolute scores their signs (zkSinaisCasamentos of
/// the path's form, under the mask image when there is one).
void signMatches(const MatchScene& scene, const MatchTemplates& templates, bool mask,
                 std::vector<CASAMENTO>& matches);

}  // namespace cli
