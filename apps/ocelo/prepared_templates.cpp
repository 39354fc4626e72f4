#include "prepared_templates.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace cli {

namespace {

bool sameSize(const SceneSize& a, const SceneSize& b) {
    return a.rows == b.rows && a.cols == b.cols && a.real == b.real;
}

}  // namespace

PreparedTemplates::PreparedTemplates(const MatchTemplates& templates, bool mask,
                                     const std::vector<SceneSize>& claimed, MemoryBudget& budget)
    : templates_(templates), mask_(mask) {
    std::map<std::tuple<int, int, bool>, int> counts;
    for (const SceneSize& s : claimed) {
        if (s.rows >= templates.rows() && s.cols >= templates.cols()) ++counts[{s.rows, s.cols, s.real}];
    }
    uint64_t kept = 0;
    for (const auto& [key, count] : counts) {
        if (count < 2) continue;
        const auto [rows, cols, real] = key;
        const uint64_t bytes =
            zkMemoriaModeloNCC(rows, cols, templates.rows(), templates.cols(), real, templates.masked);
        // The objects live for the run: they must leave the scenes most of
        // the limit.
        if (kept + bytes > budget.limit() / 4) continue;
        kept += bytes;
        auto entry = std::make_unique<Entry>();
        entry->size = SceneSize{rows, cols, real};
        entries_.push_back(std::move(entry));
    }
    if (kept > 0) budget.keepForRun(kept);
}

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

IMGFLT PreparedTemplates::score(const MatchScene& scene) const {
    const Entry* entry = entryFor(scene);
    if (!entry) return scoreTemplate(scene, templates_, mask_);
    std::call_once(entry->made, [&] { entry->prepared = std::make_unique<MODELO_NCC>(make(entry->size)); });
    return scene.real ? entry->prepared->ncc(scene.values) : entry->prepared->ncc(scene.grey);
}

}  // namespace cli
