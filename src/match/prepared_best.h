// The one best match of a score map, gathered row by row as a prepared
// template writes its scores: for searches of one match, the cell that
// zkCasamentos would offer first, without a second pass over the map.
#pragma once

#include <vector>

#include "ocelo/peaks.h"
#include "vimbra/vimbra.h"

namespace ocelo {

class RunningBest {
public:
    /// Whether a running best gives `search`'s matches: a valid search
    /// (zkCasamentos' rules) of one match. The greatest ranking value among
    /// the cells searched is a local maximum and nothing is kept before it,
    /// so it is the one match, the lowest position among equal values.
    static bool serves(const BUSCA_CASAMENTOS& search);

    /// For a rows x cols map under `search` (which serves() accepts).
    RunningBest(const BUSCA_CASAMENTOS& search, int rows, int cols);

    /// Row i's scores, as they are written: each row once, from any worker.
    void row(int i, const float* scores);

    /// The match of the rows seen, as zkCasamentos gives it for `scores`
    /// (the map they were written to), its memory check included: an empty
    /// list when no cell is a candidate, or after a report.
    std::vector<CASAMENTO> match(const IMGFLT& scores) const;

private:
    BUSCA_CASAMENTOS search_;
    int rows_, cols_;
    int row0_, row1_, col0_, col1_;
    float floor_;
    std::vector<float> best_;  // per row of the map, its best ranking value
    std::vector<int> at_;      // and its column, or -1
};

}  // namespace ocelo
