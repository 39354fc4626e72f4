// Inputs worked on side by side share the one limit: each reserves its
// planned need before it reads and gives it back when done, so under a limit
// that fits one input at a time but not all at once every input succeeds,
// with the results of an unlimited run, whatever the number of threads; the
// run's peak stays within the limit (measured in the child), while without
// the limit the same inputs at once hold more. An input that alone passes
// the limit is the only one refused.
#include <cmath>

#include "apps/memory_support.h"

namespace {

using namespace clitest;

struct Inputs {
    std::string templ;
    std::vector<std::string> scenes;
};

Inputs writeInputs(const ScratchDir& dir, int count) {
    Inputs in{dir.file("t.png"), {}};
    writeNoise(in.templ, 31, 31, 1, 100);
    for (int k = 0; k < count; ++k) {
        in.scenes.push_back(dir.file("scene" + std::to_string(k) + ".png"));
        writeNoise(in.scenes.back(), 1024, 1024 + 64 * k, 1, static_cast<unsigned>(k));
    }
    return in;
}

std::vector<std::string> nccArgs(const Inputs& in, const std::string& threads, const std::vector<std::string>& more) {
    std::vector<std::string> args{"ncc", "--template", in.templ, "--threads", threads};
    args.insert(args.end(), in.scenes.begin(), in.scenes.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(MemorySharing, InputsThatFitOneAtATimeAllSucceedWhateverTheThreads) {
    ScratchDir dir;
    const Inputs in = writeInputs(dir, 4);
    const Outcome unlimited = ocelo(nccArgs(in, "8", {"--json"}), dir);
    ASSERT_EQ(unlimited.status, 0) << describe(unlimited);
    const std::vector<uint64_t> needs = plannedBytes(unlimited.out);
    ASSERT_EQ(needs.size(), 4u);
    // One and a half of the largest need: one input at a time.
    const uint64_t largest = *std::max_element(needs.begin(), needs.end());
    const int limit = static_cast<int>(std::ceil(1.5 * static_cast<double>(largest) / kMiB));
    ASSERT_LT(static_cast<uint64_t>(limit) * kMiB, 2 * *std::min_element(needs.begin(), needs.end()));
    const Outcome reference = ocelo(nccArgs(in, "8", {}), dir);
    ASSERT_EQ(reference.status, 0) << describe(reference);
    ASSERT_EQ(reference.rows().size(), 20u);
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const Measured limited = measuredOcelo(nccArgs(in, threads, {"--max-memory", std::to_string(limit)}), dir);
        EXPECT_EQ(limited.run.status, 0) << describe(limited.run);
        EXPECT_EQ(limited.run.out, reference.out);
        if (!canMeasurePeaks() || std::string(threads) != "8") continue;
        // The same command on one tiny scene: the libraries and the pool.
        Inputs tiny{in.templ, {dir.file("tiny.png")}};
        writeNoise(tiny.scenes[0], 40, 40, 1, 9);
        const Measured baseline = measuredOcelo(nccArgs(tiny, threads, {}), dir);
        const Measured at_once = measuredOcelo(nccArgs(in, threads, {}), dir);
        ASSERT_GT(limited.peak, baseline.peak);
        const double held = static_cast<double>(limited.peak - baseline.peak) / kMiB;
        const double held_at_once = static_cast<double>(at_once.peak - baseline.peak) / kMiB;
        std::printf("sharing: limit %d MiB, held %.1f MiB; without the limit %.1f MiB\n", limit, held, held_at_once);
        EXPECT_LE(held, limit);
        EXPECT_GT(held_at_once, limit) << "the inputs at once would not pass the limit: the test tells nothing";
    }
}

TEST(MemorySharing, OnlyTheInputThatAlonePassesTheLimitIsRefusedWhateverTheThreads) {
    ScratchDir dir;
    Inputs in = writeInputs(dir, 3);
    in.scenes.insert(in.scenes.begin() + 1, dir.file("large.png"));
    writeNoise(in.scenes[1], 2048, 2048, 1, 50);
    const Outcome sized = ocelo(nccArgs(in, "8", {"--json"}), dir);
    ASSERT_EQ(sized.status, 0) << describe(sized);
    const std::vector<uint64_t> needs = plannedBytes(sized.out);
    ASSERT_EQ(needs.size(), 4u);
    // Between the largest small one and the large one.
    const int limit = static_cast<int>((std::max({needs[0], needs[2], needs[3]}) + needs[1]) / 2 / kMiB);
    std::string first;
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const Outcome run = ocelo(nccArgs(in, threads, {"--max-memory", std::to_string(limit)}), dir);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {in.scenes[1] + ": the image (2048 x 2048 png) would need"}))
            << run.err;
        EXPECT_EQ(run.rows().size(), 15u) << run.out;
        if (first.empty()) first = run.out;
        EXPECT_EQ(run.out, first);
    }
}

}  // namespace
