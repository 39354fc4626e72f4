// The command's budget on its own: what a reservation counts, the refusal
// of a need that alone passes the limit, and a need that waits while others
// hold the room it needs and goes on when they give it back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ocelo.h"
#include "ocelo/budget.h"  // the command's, under apps/

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Sets the library's limit for one test and brings back the default.
class LimitOf {
public:
    explicit LimitOf(uint64_t bytes) { zkDefineLimiteMemoria(bytes); }
    ~LimitOf() { zkDefineLimiteMemoria(0); }
};

cli::MemoryNeed needOf(uint64_t bytes) {
    cli::MemoryNeed need;
    need.planned = true;
    need.bytes = bytes;
    need.what = "the image (10 x 20 png)";
    need.doing = "read and score";
    return need;
}

TEST(Budget, ANeedPastTheLimitIsRefusedWithWhatItWouldNeed) {
    const LimitOf limit(100 * kMiB);
    cli::MemoryBudget budget;
    budget.keepForRun(30 * kMiB);  // a template, say
    // 70 MiB fit beside what the run keeps; 71 do not.
    const cli::Reservation fits = budget.reserve(needOf(70 * kMiB));
    EXPECT_EQ(fits.plannedBytes(), 100 * kMiB);
    try {
        budget.reserve(needOf(71 * kMiB), "a.png: ");
        ADD_FAILURE() << "not refused";
    } catch (const cli::Failure& e) {
        EXPECT_STREQ(e.what(), "a.png: the image (10 x 20 png) would need 101 MiB to read and score, more than the "
                               "memory limit of 100 MiB (--max-memory)");
    }
    // The need's own figures, as the library rounds them: up for the need,
    // down for the limit, tenths below 10 MiB.
    cli::MemoryNeed small = needOf(5 * kMiB + 1);
    small.hint = "narrow the radii";
    EXPECT_EQ(cli::refusalOf(small, small.bytes, 4 * kMiB + kMiB * 9 / 10 + 1),
              "the image (10 x 20 png) would need 5.1 MiB to read and score, more than the memory limit of 4.9 MiB "
              "(--max-memory): narrow the radii");
    // A need that could not be planned takes nothing, whatever the limit.
    const cli::Reservation unplanned = budget.reserve(cli::MemoryNeed{});
    EXPECT_EQ(unplanned.plannedBytes(), 30 * kMiB);
}

TEST(Budget, ANeedWaitsUntilTheOthersGiveBackWhatItNeeds) {
    const LimitOf limit(100 * kMiB);
    cli::MemoryBudget budget;
    auto first = std::make_unique<cli::Reservation>(budget.reserve(needOf(60 * kMiB)));
    cli::Reservation second = budget.reserve(needOf(30 * kMiB));
    std::atomic<bool> taken{false};
    std::thread third([&] {
        const cli::Reservation mine = budget.reserve(needOf(50 * kMiB));
        taken = true;
    });
    // However long it is given, it cannot take 50 MiB while 90 are held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    // 35 MiB given back by the first's closer plan are not enough ...
    first->shrinkTo(25 * kMiB);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    // ... its end is.
    first.reset();
    third.join();
    EXPECT_TRUE(taken);
    // Everything it held is back: the whole limit but the second's share.
    const cli::Reservation rest = budget.reserve(needOf(70 * kMiB));
    EXPECT_EQ(rest.plannedBytes(), 70 * kMiB);
}

}  // namespace
