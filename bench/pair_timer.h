// Times an operation and its peer in the same benchmark, alternating them in
// every iteration so that both see the same machine state, and reports their
// mean times and the ratio ours / peer as counters.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

/// As timePair, with `prepare_ours` and `prepare_peer` run before each side
/// in every iteration and left out of its time (refilling buffers that a side
/// works on in place, or making the copy that a side takes over).
template <class PrepareOurs, class Ours, class PreparePeer, class Peer>
void timePairBothPrepared(benchmark::State& state, PrepareOurs&& prepare_ours, Ours&& ours,
                          PreparePeer&& prepare_peer, Peer&& peer) {
    using clock = std::chrono::steady_clock;
    double ours_seconds = 0.0;
    double peer_seconds = 0.0;
    for (auto _ : state) {
        prepare_ours();
        const auto t0 = clock::now();
        ours();
        const auto t1 = clock::now();
        prepare_peer();
        const auto t2 = clock::now();
        peer();
        const auto t3 = clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t3 - t2).count();
        ours_seconds += a;
        peer_seconds += b;
        state.SetIterationTime(a + b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours_seconds / n;
    state.counters["peer_ms"] = 1e3 * peer_seconds / n;
    state.counters["ratio"] = ours_seconds / peer_seconds;
}

/// As timePair, with `prepare_peer` run before the peer in every iteration
/// and left out of its time (refilling buffers that the peer works on in place).
template <class Ours, class Prepare, class Peer>
void timePairPrepared(benchmark::State& state, Ours&& ours, Prepare&& prepare_peer, Peer&& peer) {
    timePairBothPrepared(state, [] {}, ours, prepare_peer, peer);
}

template <class Ours, class Peer>
void timePair(benchmark::State& state, Ours&& ours, Peer&& peer) {
    timePairPrepared(state, ours, [] {}, peer);
}

}  // namespace bench
