// ncc's one template prepared once for each scene size that several scenes
// of a run share (MODELO_NCC): their scores are zkNCC's (or zkNCCMascara's)
// to the bit, for one forward transform fewer and no fresh buffers per
// scene. Scenes of a size no other scene claims get the one-shot call.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "budget.h"
#include "match_inputs.h"

namespace cli {

/// A scene's size as its header claims it, and the path it takes.
struct SceneSize {
    int rows = 0, cols = 0;
    bool real = false;
};

class PreparedTemplates {
public:
    /// Plans a prepared template for every size that two or more of the
    /// `claimed` sizes share, keeping its memory from `budget` for the run
    /// (as long as all of them stay within a quarter of the limit; sizes
    /// past that go one-shot). Call before any reservation.
    PreparedTemplates(const MatchTemplates& templates, bool mask, const std::vector<SceneSize>& claimed,
                      MemoryBudget& budget);

    /// The scores of the first template over the scene: as scoreTemplate
    /// gives them, through the size's prepared template when there is one
    /// (made at its first scene; thread-safe).
    IMGFLT score(const MatchScene& scene) const;

private:
    struct Entry {
        SceneSize size;
        mutable std::once_flag made;
        mutable std::unique_ptr<MODELO_NCC> prepared;
    };
    const Entry* entryFor(const MatchScene& scene) const;
    MODELO_NCC make(const SceneSize& size) const;

    const MatchTemplates& templates_;
    const bool mask_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace cli
