/*
 * Reads the templates, the optional mask image and the scene for matching, and sends them to the
 * 8-bit or the float scoring. Templates come first: their headers decide whether the whole stack
 * is float, and the memory budget is asked before any pixels are read. A float scene may meet
 * 8-bit templates, which are then converted for the call. The reverse does not work, since the
 * 8-bit branches use the grey stack, which stays unfilled when the templates are float; a scene
 * must therefore be read as float whenever they are.
 */
#include "match_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "args.h"
#include "messages.h"
#include "picture.h"
#include "plans.h"

namespace cli {

namespace {

std::string sizeText(int rows, int cols) { return std::to_string(rows) + " x " + std::to_string(cols); }

// The path's name in --json.
const char* samplesName(bool real) { return real ? "float" : "8-bit"; }

// The values are not rescaled: grey 200 becomes 200.0. A float holds each 8-bit level exactly.
IMGFLT valuesOf(const IMGGRY& grey) {
    IMGFLT values(grey.rows(), grey.cols());
    for (int k = 0; k < grey.total(); ++k) values.data()[k] = grey.data()[k];
    return values;
}

// The file's samples at their own depth.
IMGFLT readValues(const std::string& path, const std::string& shown) {
    IMGFLT values;
    zkLeValores(values, path);
    // An image without rows or columns counts as unreadable, so the code after this can rely on at
    // least one pixel.
    if (values.rows() <= 0 || values.cols() <= 0) throw Failure(whyUnreadable(path) + ": " + shown);
    return values;
}

// The float templates for a scene of the float path: the run's own, or its
// 8-bit ones made float into `made`.
const I3DFLT& valueStack(const MatchTemplates& templates, I3DFLT& made) {
    // The result refers either to the run's templates or to the caller's `made`, so both must
    // outlive its use.
    if (templates.real) return templates.values;
    made.resize(templates.planes(), templates.rows(), templates.cols());
    for (int k = 0; k < templates.planes(); ++k) made(k) = valuesOf(templates.grey(k));
    return made;
}

// The first template sets the size and is compared with itself; later ones must equal it. The
// stack must be sized and the first name stored before this is called.
void refuseOtherSize(int rows, int cols, const std::string& name, const MatchTemplates& templates) {
    if (rows == templates.rows() && cols == templates.cols()) return;
    throw Failure("the templates must all be of one size: " + name + " is " + sizeText(rows, cols) + ", but " +
                  templates.names.front() + " is " + sizeText(templates.rows(), templates.cols()) +
                  " (rows x columns)");
}

void readMaskImage(MatchTemplates& templates, const std::string& path, const std::string& shown,
                   MemoryBudget& budget) {
    // The need is judged from the header, so a mask that is too large is refused before its pixels
    // are read.
    budget.requireFits(maskImageNeed(claimOf(path, shown)));
    IMGGRY mask = readGrey(path);
    if (mask.rows() != templates.rows() || mask.cols() != templates.cols()) {
        throw Failure("the mask image " + shown + " is " + sizeText(mask.rows(), mask.cols()) + ", not the " +
                      (templates.planes() > 1 ? "templates' size (" : "template's size (") +
                      sizeText(templates.rows(), templates.cols()) + ", rows x columns)");
    }
    // Counted from the size actually read, and before `mask` is moved from.
    budget.keepForRun(imageBytes(Kind::Grey, mask.rows(), mask.cols()));
    templates.masked = true;
    templates.mask = std::move(mask);
    templates.mask_name = shown;
}

}  // namespace

bool deepSamples(const InputClaim& claim) {
    if (!claim.known || claim.matrix_text) return false;
    // A claim of 16 bits is enough whatever the format; the formats below count as deep whatever
    // their bits say. A file whose header could not be read counts as not deep.
    if (claim.header.bits > 8) return true;
    for (const char* floats : {"pfm", "exr", "hdr"}) {
        if (std::strcmp(claim.header.format, floats) == 0) return true;
    }
    return false;
}

Json aboutScene(const MatchScene& scene) {
    Json about = Json::object();
    about.set("rows", Json::integer(scene.rows()));
    about.set("cols", Json::integer(scene.cols()));
    about.set("samples", Json::text(samplesName(scene.real)));
    return about;
}

// Equal sizes pass, but both sides must fit: a 40 x 40 template is refused for a 30 x 100 image.
// Naming the first template is enough, since all have one size.
void refuseLargerTemplate(const MatchScene& scene, const MatchTemplates& templates) {
    if (templates.rows() <= scene.rows() && templates.cols() <= scene.cols()) return;
    throw Failure("the template " + templates.names.front() + " (" + sizeText(templates.rows(), templates.cols()) +
                  ", rows x columns) is larger than the image (" + sizeText(scene.rows(), scene.cols()) +
                  "); the image comes first: were the two swapped?");
}

Json aboutTemplates(const MatchTemplates& templates, bool single) {
    Json about = Json::object();
    if (single) {
        about.set("file", Json::text(templates.names.front()));
    } else {
        Json files = Json::array();
        for (const std::string& name : templates.names) files.push(Json::text(name));
        about.set("files", std::move(files));
    }
    about.set("rows", Json::integer(templates.rows()));
    about.set("cols", Json::integer(templates.cols()));
    about.set("samples", Json::text(samplesName(templates.real)));
    // The key is present without a mask image too, with null as its value.
    about.set("mask_image", templates.masked ? Json::text(templates.mask_name) : Json());
    return about;
}

MatchScene readScene(const std::string& path, const std::string& shown, bool real) {
    MatchScene scene;
    scene.real = real;
    if (!real) {
        scene.grey = readGrey(path);
        return scene;
    }
    scene.values = readValues(path, shown);
    // Checked before scoring, because one NaN would spread through each sum it enters.
    requireFinite(scene.values, shown);
    return scene;
}

IMGGRY drawableScene(const MatchScene& scene) {
    if (!scene.real) return scene.grey;
    const IMGFLT& v = scene.values;
    const auto range = std::minmax_element(v.data(), v.data() + v.total());
    // The span is taken in double, since the difference of two large floats could overflow. For
    // values from -2 to 6 it is 8, and 0 becomes 2 * 255 / 8 = 63.75, drawn as 64. A flat image
    // has span 0 and is drawn black.
    const double least = *range.first, span = double(*range.second) - least;
    IMGGRY view(v.rows(), v.cols());
    for (int k = 0; k < v.total(); ++k) {
        const double level = span > 0 ? (v.data()[k] - least) * 255.0 / span : 0.0;
        view.data()[k] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
    }
    return view;
}

MatchTemplates readTemplates(const TemplateFiles& files, MemoryBudget& budget) {
    std::vector<InputClaim> claims;
    MatchTemplates templates;
    // All headers are looked at before any template is read, because one deep template makes the
    // whole stack float, and the memory needed depends on that. At least one path is required,
    // with a shown name for each.
    for (size_t k = 0; k < files.paths.size(); ++k) {
        claims.push_back(claimOf(files.paths[k], files.shown[k]));
        templates.real = templates.real || deepSamples(claims.back());
    }
    budget.requireFits(files.single ? templateNeed(claims.front(), templates.real)
                                    : stackNeed(claims, templates.real));
    const int planes = static_cast<int>(files.paths.size());
    for (int k = 0; k < planes; ++k) {
        const std::string& path = files.paths[static_cast<size_t>(k)];
        const std::string& shown = files.shown[static_cast<size_t>(k)];
        templates.names.push_back(shown);
        if (templates.real) {
            IMGFLT values = readValues(path, shown);
            if (k == 0) templates.values.resize(planes, values.rows(), values.cols());
            refuseOtherSize(values.rows(), values.cols(), shown, templates);
            templates.values(k) = std::move(values);
        } else {
            IMGGRY grey = readGrey(path);
            if (k == 0) templates.grey.resize(planes, grey.rows(), grey.cols());
            refuseOtherSize(grey.rows(), grey.cols(), shown, templates);
            templates.grey(k) = std::move(grey);
        }
    }
    budget.keepForRun(static_cast<uint64_t>(planes) *
                      imageBytes(templates.real ? Kind::Float : Kind::Grey, templates.rows(), templates.cols()));
    if (!files.mask_path.empty()) readMaskImage(templates, files.mask_path, files.mask_shown, budget);
    // This waits for the mask image, since a NaN under a pixel that the mask leaves out is
    // allowed. 8-bit templates cannot hold one.
    if (templates.real) {
        for (int k = 0; k < planes; ++k) {
            requireFinite(templates.values(k), templates.names[static_cast<size_t>(k)],
                          templates.masked ? &templates.mask : nullptr);
        }
    }
    return templates;
}

// Uses only the first template. A mask image takes precedence, and `mask` is then ignored.
IMGFLT scoreTemplate(const MatchScene& scene, const MatchTemplates& templates, bool mask) {
    if (!scene.real) {
        if (templates.masked) return zkNCCMascara(scene.grey, templates.grey(0), templates.mask);
        return zkNCC(scene.grey, templates.grey(0), mask);
    }
    const IMGFLT templ = templates.real ? templates.values(0) : valuesOf(templates.grey(0));
    if (templates.masked) return zkNCCMascara(scene.values, templ, templates.mask);
    return zkNCC(scene.values, templ, mask);
}

void scoreTemplates(const MatchScene& scene, const MatchTemplates& templates, bool mask, bool absolute,
                    IMGFLT& best, IMGSHT& which) {
    if (!scene.real) {
        if (templates.masked) {
            zkMultNCCMascara(scene.grey, templates.grey, templates.mask, best, which, absolute);
        } else {
            zkMultNCC(scene.grey, templates.grey, best, which, absolute, mask);
        }
        return;
    }
    I3DFLT made;
    const I3DFLT& stack = valueStack(templates, made);
    if (templates.masked) {
        zkMultNCCMascara(scene.values, stack, templates.mask, best, which, absolute);
    } else {
        // `absolute` goes before `mask`; both are bool, so a swap could pass the compiler
        // unnoticed.
        zkMultNCC(scene.values, stack, best, which, absolute, mask);
    }
}

// Chooses path and mask rule by the same tests as scoreTemplates, so that the signs come from the
// data that gave the scores; keep the two in step.
void signMatches(const MatchScene& scene, const MatchTemplates& templates, bool mask,
                 std::vector<CASAMENTO>& matches) {
    if (!scene.real) {
        if (templates.masked) {
            zkSinaisCasamentos(scene.grey, templates.grey, templates.mask, matches);
        } else {
            zkSinaisCasamentos(scene.grey, templates.grey, mask, matches);
        }
        return;
    }
    // 8-bit templates are converted anew here, because the stack made for scoring ended with that
    // call.
    I3DFLT made;
    const I3DFLT& stack = valueStack(templates, made);
    if (templates.masked) {
        zkSinaisCasamentos(scene.values, stack, templates.mask, matches);
    } else {
        zkSinaisCasamentos(scene.values, stack, mask, matches);
    }
}

}  // namespace cli
