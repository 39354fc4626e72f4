#include "prepared_templates.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "work_plan.h"

namespace cli {

namespace {

bool sameSize(const SceneSize& a, const SceneSize& b) {
    return a.rows == b.rows && a.cols == b.cols && a.real == b.real;
}

// One scene's scoring, for as long as it runs: a free lane taken, given
// back however the scoring ends.
class LaneHold {
public:
    LaneHold(bool use, const std::function<void()>& give) : give_(use ? give : std::function<void()>()) {}
    ~LaneHold() {
        if (give_) give_();
    }
    LaneHold(const LaneHold&) = delete;
    LaneHold& operator=(const LaneHold&) = delete;

private:
    std::function<void()> give_;
};

}  // namespace

PreparedTemplates::PreparedTemplates(const MatchTemplates& templates, bool mask,
                                     const std::vector<SceneSize>& claimed, size_t scenes, int threads,
                                     MemoryBudget& budget)
    : templates_(templates), mask_(mask) {
    std::map<std::tuple<int, int, bool>, size_t> counts;
    for (const SceneSize& s : claimed) {
        if (s.rows >= templates.rows() && s.cols >= templates.cols()) ++counts[{s.rows, s.cols, s.real}];
    }
    const uint64_t share = budget.limit() / 4;
    uint64_t kept = 0;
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
        lanes_ = static_cast<int>(std::min<uint64_t>(most, lane > 0 ? room / lane : 0));
        if (lanes_ > 0) {
            kept += product({count(lanes_), lane});
            free_lanes_ = lanes_;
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
    const IMGFLT templ = templates_.real ? templates_.values(0) : IMGFLT(templates_.grey(0));
    if (templates_.masked) return MODELO_NCC(templ, templates_.mask, size.rows, size.cols);
    return MODELO_NCC(templ, size.rows, size.cols, mask_);
}

void PreparedTemplates::takeLane() const {
    std::unique_lock<std::mutex> lock(lanes_mutex_);
    lane_freed_.wait(lock, [&] { return free_lanes_ > 0; });
    --free_lanes_;
}

void PreparedTemplates::giveLane() const {
    {
        std::lock_guard<std::mutex> lock(lanes_mutex_);
        ++free_lanes_;
    }
    lane_freed_.notify_one();
}

void PreparedTemplates::stopKeeping() const {
    std::lock_guard<std::mutex> lock(lanes_mutex_);
    if (!keeping_) return;
    keeping_ = false;
    zkRetemMemoria(false);
}

IMGFLT PreparedTemplates::score(const MatchScene& scene) const {
    const Entry* entry = entryFor(scene);
    if (!entry) {
        // A scene whose header claimed the prepared size but that is of
        // another: no lane counts its one-shot call's blocks.
        stopKeeping();
        return scoreTemplate(scene, templates_, mask_);
    }
    if (lanes_ > 0) takeLane();
    const LaneHold hold(lanes_ > 0, [this] { giveLane(); });
    std::call_once(entry->made, [&] { entry->prepared = std::make_unique<MODELO_NCC>(make(entry->size)); });
    return scene.real ? entry->prepared->ncc(scene.values) : entry->prepared->ncc(scene.grey);
}

}  // namespace cli
