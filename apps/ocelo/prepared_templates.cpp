/*
 * Scores scenes against one template, reusing a MODELO_NCC prepared for the scene's size where one
 * was planned and falling back to scoreTemplate otherwise. The constructor just plans: it picks
 * sizes and lanes and charges their memory, while a model is built later, by the first scene that
 * needs it. score and find look the scene up with entryFor, take a lane, fetch the model through
 * preparedFor and run it. Both are const yet may run at once, so the state they share is mutable
 * and guarded by a mutex, a once_flag or ownership of a lane.
 */
#include "prepared_templates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "work_plan.h"

namespace cli {

namespace {

// The path counts as part of the size, because grey and float scenes of equal dimensions need
// differently built models.
bool sameSize(const SceneSize& a, const SceneSize& b) {
    return a.rows == b.rows && a.cols == b.cols && a.real == b.real;
}

// Whether any score is defined (a template without contrast has none).
bool hasScore(const IMGFLT& scores) {
    const size_t n = static_cast<size_t>(scores.rows()) * static_cast<size_t>(scores.cols());
    return std::any_of(scores.data(), scores.data() + n, [](float v) { return std::isfinite(v); });
}

}  // namespace

// Keeps a reference to the templates, which make reads again at a size's first scene, so they must
// outlive this object.
PreparedTemplates::PreparedTemplates(const MatchTemplates& templates, bool mask,
                                     const std::vector<SceneSize>& claimed, size_t scenes, int threads,
                                     MemoryBudget& budget)
    : templates_(templates), mask_(mask) {
    std::map<std::tuple<int, int, bool>, size_t> counts;
    for (const SceneSize& s : claimed) {
        // A scene smaller than the template is not counted, so the count then falls short of
        // `scenes` and one such scene also rules out lanes.
        if (s.rows >= templates.rows() && s.cols >= templates.cols()) ++counts[{s.rows, s.cols, s.real}];
    }
    const uint64_t share = budget.limit() / 4;
    uint64_t kept = 0;
    // A size that does not fit is skipped without ending the search. With a share of 100 and needs
    // of 60, 50 and 30, the first is kept, the second would make 110 and is passed over, and the
    // third brings the total to 90.
    for (const auto& [key, count] : counts) {
        if (count < 2) continue;
        const auto [rows, cols, real] = key;
        const uint64_t bytes =
            zkMemoriaModeloNCC(rows, cols, templates.rows(), templates.cols(), real, templates.masked);
        // The objects live for the run: they must leave the scenes most of
        // the limit.
        if (kept + bytes > share) continue;
        kept += bytes;
        auto entry = std::make_unique<Entry>();
        entry->size = SceneSize{rows, cols, real};
        entries_.push_back(std::move(entry));
    }
    // Work blocks are kept only when every scene is of the one prepared
    // size: a call of another size would leave blocks that no lane counts.
    const bool one_size = entries_.size() == 1 && counts.size() == 1 && claimed.size() == scenes &&
                          counts.begin()->second == scenes;
    if (one_size) {
        const SceneSize& s = entries_.front()->size;
        const int tr = templates.rows(), tc = templates.cols();
        const uint64_t lane = sum({zkMemoriaModeloNCCBuffers(s.rows, s.cols, tr, tc, s.real, templates.masked),
                                   zkMemoriaModeloNCCCena(s.rows, s.cols, tr, tc, s.real, templates.masked)});
        // Within the share left, and within what the library keeps at most
        // (past it, kept blocks would be given back anyway).
        const uint64_t room = std::min(share - kept, zkLimiteMemoriaRetida());
        const size_t most = std::min(scenes, static_cast<size_t>(std::max(1, threads)));
        // With 20 scenes, 8 threads, room for 1000 MB and 300 MB a lane, this is min(8, 3) = 3
        // lanes.
        lanes_ = static_cast<int>(std::min<uint64_t>(most, lane > 0 ? room / lane : 0));
        if (lanes_ > 0) {
            kept += product({count(lanes_), lane});
            for (int k = lanes_ - 1; k >= 0; --k) free_lanes_.push_back(k);
            lane_scores_.resize(static_cast<size_t>(lanes_));
            keeping_ = true;
            zkRetemMemoria(true);
        }
    }
    if (kept > 0) budget.keepForRun(kept);
}

PreparedTemplates::~PreparedTemplates() { stopKeeping(); }

const PreparedTemplates::Entry* PreparedTemplates::entryFor(const MatchScene& scene) const {
    const SceneSize size{scene.rows(), scene.cols(), scene.real};
    for (const auto& entry : entries_) {
        if (sameSize(entry->size, size)) return entry.get();
    }
    return nullptr;
}

MODELO_NCC PreparedTemplates::make(const SceneSize& size) const {
    if (!size.real) {
        if (templates_.masked) return MODELO_NCC(templates_.grey(0), templates_.mask, size.rows, size.cols);
        return MODELO_NCC(templates_.grey(0), size.rows, size.cols, mask_);
    }
    // A float scene needs a float template, so a grey one is converted while the model is made.
    const IMGFLT templ = templates_.real ? templates_.values(0) : IMGFLT(templates_.grey(0));
    if (templates_.masked) return MODELO_NCC(templ, templates_.mask, size.rows, size.cols);
    return MODELO_NCC(templ, size.rows, size.cols, mask_);
}

int PreparedTemplates::takeLane() const {
    std::unique_lock<std::mutex> lock(lanes_mutex_);
    lane_freed_.wait(lock, [&] { return !free_lanes_.empty(); });
    const int lane = free_lanes_.back();
    free_lanes_.pop_back();
    return lane;
}

void PreparedTemplates::giveLane(int lane) const {
    {
        std::lock_guard<std::mutex> lock(lanes_mutex_);
        free_lanes_.push_back(lane);
    }
    lane_freed_.notify_one();
}

// May be called by several scenes and again by the destructor; the flag lets zkRetemMemoria(false)
// run once. The lanes stay in use afterwards and still limit how many prepared scenes are scored
// together.
void PreparedTemplates::stopKeeping() const {
    std::lock_guard<std::mutex> lock(lanes_mutex_);
    if (!keeping_) return;
    keeping_ = false;
    zkRetemMemoria(false);
}

// A lane for one scene's scoring (none when the run has no lanes), given
// back however the scoring ends.
class PreparedTemplates::LaneUse {
public:
    explicit LaneUse(const PreparedTemplates& owner)
        : owner_(owner), number(owner.lanes_ > 0 ? owner.takeLane() : -1) {}
    ~LaneUse() {
        if (number >= 0) owner_.giveLane(number);
    }
    LaneUse(const LaneUse&) = delete;
    LaneUse& operator=(const LaneUse&) = delete;

private:
    const PreparedTemplates& owner_;

public:
    // -1 when the run has no lanes; otherwise also the index into lane_scores_, so two scenes at
    // work never share an image.
    const int number;
};

const MODELO_NCC& PreparedTemplates::preparedFor(const Entry& entry) const {
    // Scenes of one size that arrive together wait here while the first builds the model. If make
    // throws, the flag stays unset and the next caller tries again.
    std::call_once(entry.made, [&] { entry.prepared = std::make_unique<MODELO_NCC>(make(entry.size)); });
    return *entry.prepared;
}

IMGFLT PreparedTemplates::score(const MatchScene& scene) const {
    const Entry* entry = entryFor(scene);
    if (!entry) {
        // A scene whose header claimed the prepared size but that is of
        // another: no lane counts its one-shot call's blocks.
        stopKeeping();
        return scoreTemplate(scene, templates_, mask_);
    }
    const LaneUse lane(*this);
    IMGFLT scores;
    if (scene.real) {
        preparedFor(*entry).ncc(scene.values, scores);
    } else {
        preparedFor(*entry).ncc(scene.grey, scores);
    }
    return scores;
}

PreparedTemplates::Found PreparedTemplates::find(const MatchScene& scene, const BUSCA_CASAMENTOS& search) const {
    Found found;
    const Entry* entry = entryFor(scene);
    if (!entry) {
        // score finds no entry either, so it ends the keeping and goes one-shot, without taking a
        // lane.
        const IMGFLT scores = score(scene);
        found.matches = zkCasamentos(scores, search);
        found.any_score = !found.matches.empty() || hasScore(scores);
        return found;
    }
    const LaneUse lane(*this);
    IMGFLT own;
    IMGFLT& scores = lane.number >= 0 ? lane_scores_[static_cast<size_t>(lane.number)] : own;
    const MODELO_NCC& prepared = preparedFor(*entry);
    found.matches = scene.real ? prepared.casamentos(scene.values, search, scores)
                               : prepared.casamentos(scene.grey, search, scores);
    // A match already proves a defined score, so the map is scanned just when none was found.
    found.any_score = !found.matches.empty() || hasScore(scores);
    return found;
}

}  // namespace cli
