// What the grey and float zkMultNCC share: the outputs' reset, and the two
// orders of scoring a stack, each plane keeping the best score and its
// plane per pixel: shared out among workers, merged in plane order, or plane
// after plane with the whole pool for each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bridge/pool.h"
#include "freq/transform.h"
#include "vimbra/vimbra.h"

namespace ocelo {

/// Resizes the outputs to rows x cols, filled by bands over the pool: the
/// best scores with -infinito (unless `filled_by_caller`, for a single
/// sound plane that writes every one itself), the template numbers with
/// zeros after a change of size (at the same size they keep their values,
/// as resize leaves them).
inline void resetBestOutputs(int rows, int cols, bool filled_by_caller, IMGFLT& best, IMGSHT& best_template) {
    best.resizeUninitialised(rows, cols);
    const bool same_size = best_template.rows() == rows && best_template.cols() == cols;
    best_template.resizeUninitialised(rows, cols);
    forRowBands(best.rows(), static_cast<int64_t>(best.total()), [&](int first, int end) {
        const size_t begin = static_cast<size_t>(first) * best.cols();
        const size_t stop = static_cast<size_t>(end) * best.cols();
        if (!filled_by_caller) std::fill(best.data() + begin, best.data() + stop, static_cast<float>(-infinito));
        if (!same_size) std::fill(best_template.data() + begin, best_template.data() + stop, int16_t{0});
    });
}

/// The stack's checks, in their order, after the outputs' reset: reading
/// plane 0 reports a stack without planes; more planes than 16-bit numbers
/// tell apart (32,768, numbers 0 ... 32767), a plane of another size than
/// the stack's, or empty planes report "Erro zkMultNCC: pilha de modelos
/// invalida"; an empty image "Erro zkMultNCC: imagem vazia" (another
/// `function` names itself in both). False after a report.
template <class Stack>
bool soundStack(const Stack& templates, int rows, int cols, const std::string& function = "zkMultNCC") {
    templates(0);
    if (templates.planes() == 0) return false;
    const bool numbered = templates.planes() <= std::numeric_limits<int16_t>::max() + 1;
    if (!numbered || !templates.planesHaveStackSize() || templates.rows() == 0 || templates.cols() == 0) {
        erro("Erro " + function + ": pilha de modelos invalida", "");
        return false;
    }
    if (rows == 0 || cols == 0) {
        erro("Erro " + function + ": imagem vazia", "");
        return false;
    }
    return true;
}

/// Merges one worker's best scores and plane numbers into the outputs
/// (rows x cols): a worker's score replaces the best only where it is
/// strictly greater, so when the workers are merged in the order of their
/// planes the lowest plane stays among equal scores, as in one pass in
/// order. Rows go to the pool in bands.
inline void mergeWorkerBest(int rows, int cols, const float* score, const int16_t* plane, float* best,
                            int16_t* number) {
    const size_t pixels = static_cast<size_t>(rows) * cols;
    forRowBands(rows, static_cast<int64_t>(pixels), [&](int first, int end) {
        for (size_t p = static_cast<size_t>(first) * cols; p < static_cast<size_t>(end) * cols; ++p) {
            const bool better = score[p] > best[p];
            best[p] = better ? score[p] : best[p];
            number[p] = better ? plane[p] : number[p];
        }
    });
}

/// Scores planes 0 ... planes - 1 through score_plane(k, buffer,
/// best_score, best_number), which must keep, per pixel of the rows x cols
/// outputs, the strictly greater of its score and best_score (so that the
/// lowest plane stays among equal scores), using the work buffer that
/// new_buffer() made.
///
/// The planes shared out among `workers` workers: worker w takes the run of
/// planes [K w / W, K (w + 1) / W) in order, on one thread with its own
/// buffer and its own best scores and numbers (worker 0 writes the outputs
/// themselves; a transform inside a worker runs its passes there), and the
/// workers are merged in order. For stacks of at least as many planes as
/// threads.
template <class NewBuffer, class ScorePlane>
void keepBestSharedOut(int workers, int planes, int rows, int cols, NewBuffer&& new_buffer,
                       ScorePlane&& score_plane, float* best, int16_t* number) {
    const size_t pixels = static_cast<size_t>(rows) * cols;
    std::vector<std::vector<float>> worker_best(workers - 1);
    std::vector<std::vector<int16_t>> worker_number(workers - 1);
    parallelFor(
        cv::Range(0, workers),
        [&](const cv::Range& range) {
            for (int w = range.start; w < range.end; ++w) {
                float* best_score = best;
                int16_t* best_number = number;
                if (w > 0) {
                    worker_best[w - 1].assign(pixels, static_cast<float>(-infinito));
                    worker_number[w - 1].resize(pixels);
                    best_score = worker_best[w - 1].data();
                    best_number = worker_number[w - 1].data();
                }
                auto buffer = new_buffer();
                const int end = static_cast<int>(static_cast<int64_t>(planes) * (w + 1) / workers);
                for (int k = static_cast<int>(static_cast<int64_t>(planes) * w / workers); k < end; ++k)
                    score_plane(k, buffer, best_score, best_number);
            }
        },
        workers);
    for (int w = 1; w < workers; ++w)
        mergeWorkerBest(rows, cols, worker_best[w - 1].data(), worker_number[w - 1].data(), best, number);
}

/// The same, plane after plane on the caller's thread with one buffer, the
/// best kept in the outputs: each plane's transforms and rows then have the
/// whole pool (inside a worker of the pool they would run on one thread).
/// For stacks of fewer planes than threads.
template <class NewBuffer, class ScorePlane>
void keepBestPlaneByPlane(int planes, NewBuffer&& new_buffer, ScorePlane&& score_plane, float* best,
                          int16_t* number) {
    auto buffer = new_buffer();
    for (int k = 0; k < planes; ++k) score_plane(k, buffer, best, number);
}

/// How many workers keepBestSharedOut should take for a stack of `planes`
/// planes of buffers of `buffer_bytes`, each worker beyond the first also
/// holding rows x cols best scores and numbers; 1 means plane by plane.
inline int bestWorkers(int planes, int rows, int cols, size_t buffer_bytes) {
    const size_t pixels = static_cast<size_t>(rows) * cols;
    return stackWorkers(planes, buffer_bytes + pixels * (sizeof(float) + sizeof(int16_t)));
}

/// keepBestSharedOut over bestWorkers workers, or keepBestPlaneByPlane
/// when that is one; the best scores and numbers are the same either way.
/// score_plane must keep its rows on the pool itself for the plane by
/// plane order to gain from it.
template <class NewBuffer, class ScorePlane>
void keepBestOverPlanes(int planes, int rows, int cols, size_t buffer_bytes, NewBuffer&& new_buffer,
                        ScorePlane&& score_plane, float* best, int16_t* number) {
    const int workers = bestWorkers(planes, rows, cols, buffer_bytes);
    if (workers > 1)
        keepBestSharedOut(workers, planes, rows, cols, new_buffer, score_plane, best, number);
    else
        keepBestPlaneByPlane(planes, new_buffer, score_plane, best, number);
}

}  // namespace ocelo
