// ncc's one template prepared once for each scene size that several scenes
// of a run share (MODELO_NCC): their scores are zkNCC's (or zkNCCMascara's)
// to the bit, for one forward transform fewer and no fresh buffers per
// scene. Scenes of a size no other scene claims get the one-shot call.
//
// A run whose every scene is prepared for (a list of frames of one size)
// also keeps the library's work blocks between scenes, which the command
// otherwise has given back at once (giveFreedImagesBack): a scene's
// transform buffers and window tables then come back already in memory
// instead of being faulted in afresh, a quarter of such a run's time. What
// is kept is counted for the run: as many scoring lanes as scenes are
// scored at once, each the blocks one call leaves kept, and scenes wait
// for a free lane. Fewer lanes are taken when the limit is small, and none
// (blocks given back as before) when one does not fit.
#pragma once

#include <condition_variable>
#include <cstddef>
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
    /// past that go one-shot). When every one of the run's `scenes` claimed
    /// a prepared size, also plans the scoring lanes (at most `threads`)
    /// within the same quarter. Call before any reservation.
    PreparedTemplates(const MatchTemplates& templates, bool mask, const std::vector<SceneSize>& claimed,
                      size_t scenes, int threads, MemoryBudget& budget);
    ~PreparedTemplates();
    PreparedTemplates(const PreparedTemplates&) = delete;
    PreparedTemplates& operator=(const PreparedTemplates&) = delete;

    /// The scores of the first template over the scene: as scoreTemplate
    /// gives them, through the size's prepared template when there is one
    /// (made at its first scene; thread-safe).
    IMGFLT score(const MatchScene& scene) const;

    /// The matches of the scene under `search` (zkCasamentos of its
    /// scores, the prepared template's running best for one match), and
    /// whether any score is defined. With lanes, the scores are made in the
    /// lane's kept image.
    struct Found {
        std::vector<CASAMENTO> matches;
        bool any_score = false;
    };
    Found find(const MatchScene& scene, const BUSCA_CASAMENTOS& search) const;

    /// The scenes scored at once with work blocks kept between them (0:
    /// blocks are given back as each call ends).
    int lanes() const { return lanes_; }

private:
    struct Entry {
        SceneSize size;
        mutable std::once_flag made;
        mutable std::unique_ptr<MODELO_NCC> prepared;
    };
    class LaneUse;
    const Entry* entryFor(const MatchScene& scene) const;
    const MODELO_NCC& preparedFor(const Entry& entry) const;
    MODELO_NCC make(const SceneSize& size) const;
    int lanesFor(uint64_t room, int most) const;
    int takeLane() const;
    void giveLane(int lane) const;
    void stopKeeping() const;

    const MatchTemplates& templates_;
    const bool mask_;
    std::vector<std::unique_ptr<Entry>> entries_;
    int lanes_ = 0;
    mutable std::vector<int> free_lanes_;      // the numbers of the lanes not in use
    mutable std::vector<IMGFLT> lane_scores_;  // each lane's scores, kept between its scenes
    mutable bool keeping_ = false;
    mutable std::mutex lanes_mutex_;
    mutable std::condition_variable lane_freed_;
};

}  // namespace cli
