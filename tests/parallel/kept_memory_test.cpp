// The work blocks kept between calls: a call gives the bytes it gives on
// fresh memory, whatever earlier calls left in the blocks it is handed; what
// is kept stays within its bound, goes back on request and when the limit
// falls, and never changes which calls the memory limit refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "ocelo.h"
#include "parallel_operations.h"

namespace {

using paralleltest::Bytes;
using paralleltest::Operation;
using paralleltest::operations;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Leaves the store as the other tests expect it: keeping, with the default
// limit, and holding nothing.
class KeptMemory : public ::testing::Test {
protected:
    void TearDown() override {
        zkRetemMemoria(true);
        zkDefineLimiteMemoria(0);
        zkLiberaMemoriaRetida();
    }
};

// What the operation gives with no block kept from before: every block
// comes fresh from the allocator.
Bytes onFreshBlocks(const Operation& op) {
    zkRetemMemoria(false);
    const Bytes bytes = op.run();
    zkRetemMemoria(true);
    return bytes;
}

// Blocks of the sizes the operations use, left full of NaN: convolutions of
// NaN images, real and complex (whose elements have the bytes of the float
// forms' doubles), by kernels of several sizes.
void leaveNaNInKeptBlocks() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    IMGFLT real(300, 283);
    IMGCPX complex(300, 283);
    real.fill(nan);
    complex.fill(std::complex<float>(nan, nan));
    for (int side : {1, 9, 15, 21, 33, 40}) {
        IMGFLT real_kernel(side, side);
        IMGCPX complex_kernel(side, side);
        real_kernel.fill(nan);
        complex_kernel.fill(std::complex<float>(nan, nan));
        zkConv(real, real_kernel, 'f');
        zkConv(complex, complex_kernel, 'f');
    }
}

void expectSameBytes(const Bytes& expected, const Bytes& actual, const std::string& when) {
    ASSERT_EQ(expected.size(), actual.size()) << when;
    EXPECT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size())) << when;
}

class KeptBlocks : public ::testing::TestWithParam<Operation> {
protected:
    void TearDown() override { zkRetemMemoria(true); }
};

TEST_P(KeptBlocks, GiveTheBytesOfFreshMemory) {
    const Operation& op = GetParam();
    const Bytes fresh = onFreshBlocks(op);
    ASSERT_FALSE(fresh.empty());

    leaveNaNInKeptBlocks();
    ASSERT_GT(zkMemoriaRetida(), 0u);
    expectSameBytes(fresh, op.run(), "after NaN left in the kept blocks");
    expectSameBytes(fresh, op.run(), "back to back");

    const std::vector<Operation> all = operations();
    for (const Operation& other : all) {
        if (other.name == op.name) continue;
        other.run();
        expectSameBytes(fresh, op.run(), "after " + other.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, KeptBlocks, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

TEST_F(KeptMemory, IsHeldAfterACallAndGoesBackOnRequest) {
    zkLiberaMemoriaRetida();
    EXPECT_EQ(0u, zkMemoriaRetida());
    const IMGGRY image = testcommon::randomGrey(1024, 1024, 1);
    const IMGGRY templ = testcommon::randomGrey(31, 31, 2);
    zkNCC(image, templ, false);
    // At least the transform buffer: 1054 x 1054 floats at the least.
    EXPECT_GE(zkMemoriaRetida(), uint64_t{1054} * 1054 * 4);
    EXPECT_LE(zkMemoriaRetida(), zkLimiteMemoriaRetida());
    zkLiberaMemoriaRetida();
    EXPECT_EQ(0u, zkMemoriaRetida());
}

TEST_F(KeptMemory, IsNotKeptWhenTheProgramSaysSo) {
    zkNCC(testcommon::randomGrey(512, 512, 1), testcommon::randomGrey(31, 31, 2), false);
    ASSERT_GT(zkMemoriaRetida(), 0u);
    zkRetemMemoria(false);
    EXPECT_EQ(0u, zkMemoriaRetida());
    zkNCC(testcommon::randomGrey(512, 512, 1), testcommon::randomGrey(31, 31, 2), false);
    EXPECT_EQ(0u, zkMemoriaRetida());
}

TEST_F(KeptMemory, BoundIsAnEighthOfTheLimitUpToOneGibibyte) {
    const struct {
        uint64_t limit;
        uint64_t bound;
    } cases[] = {
        {16 * kMiB, 2 * kMiB},
        {100 * kMiB, 12 * kMiB + 512 * 1024},
        {8 * kGiB, 1 * kGiB},
        {8 * kGiB + 8, 1 * kGiB},
        {64 * kGiB, 1 * kGiB},
    };
    for (const auto& c : cases) {
        zkDefineLimiteMemoria(c.limit);
        EXPECT_EQ(c.bound, zkLimiteMemoriaRetida()) << c.limit;
    }
    zkDefineLimiteMemoria(0);
    EXPECT_EQ(std::min(zkLimiteMemoriaPadrao() / 8, kGiB), zkLimiteMemoriaRetida());
}

TEST_F(KeptMemory, StaysWithinTheBoundOfALowerLimit) {
    // 2 x 1080 x 1080 floats kept, about 9 MiB, then a limit whose bound
    // is 4 MiB.
    zkNCC(testcommon::randomGrey(1024, 1024, 1), testcommon::randomGrey(57, 57, 2), false);
    ASSERT_GT(zkMemoriaRetida(), 4 * kMiB);
    zkDefineLimiteMemoria(32 * kMiB);
    EXPECT_LE(zkMemoriaRetida(), 4 * kMiB);
    const IMGGRY image = testcommon::randomGrey(600, 500, 3);
    for (int side : {9, 31, 57}) {
        zkNCC(image, testcommon::randomGrey(side, side, 4), false);
        EXPECT_LE(zkMemoriaRetida(), 4 * kMiB) << side;
    }
}

TEST_F(KeptMemory, MakesRoomForWorkThatFitsTheLimitAlone) {
    zkNCC(testcommon::randomGrey(1024, 1024, 1), testcommon::randomGrey(31, 31, 2), false);
    const uint64_t kept = zkMemoriaRetida();
    ASSERT_GT(kept, 2 * kMiB);
    const uint64_t limit = 512 * kMiB;  // its bound, 64 MiB, leaves the blocks kept
    zkDefineLimiteMemoria(limit);
    ASSERT_EQ(kept, zkMemoriaRetida());

    testcommon::RecordErros record;
    // Work that fits beside what is kept leaves it.
    EXPECT_TRUE(zkCabeNaMemoria("zkNCC", limit - kept));
    EXPECT_EQ(kept, zkMemoriaRetida());
    // Work that fits only without it has it given back as far as needed.
    EXPECT_TRUE(zkCabeNaMemoria("zkNCC", limit - kept / 2));
    EXPECT_LE(zkMemoriaRetida(), kept / 2);
    EXPECT_TRUE(zkCabeNaMemoria("zkNCC", limit));
    EXPECT_EQ(0u, zkMemoriaRetida());
    EXPECT_TRUE(record.messages().empty());
    // Past the limit the refusal is what it always was.
    EXPECT_FALSE(zkCabeNaMemoria("zkNCC", limit + 1));
    ASSERT_EQ(1u, record.messages().size());
    EXPECT_EQ("Erro zkNCC: memoria insuficiente: precisa de 513 MiB, limite 512 MiB", record.messages()[0]);
}

TEST_F(KeptMemory, RefusesExactlyWhatAProcessKeepingNothingRefuses) {
    const IMGGRY image = testcommon::randomGrey(1024, 1024, 1);
    const IMGGRY templ = testcommon::randomGrey(31, 31, 2);
    const uint64_t need = zkMemoriaNCC(1024, 1024, 31, 31);
    const IMGFLT expected = zkNCC(image, templ, false);
    ASSERT_GT(zkMemoriaRetida(), 0u);

    testcommon::RecordErros record;
    zkDefineLimiteMemoria(need);
    const IMGFLT at_the_limit = zkNCC(image, templ, false);
    EXPECT_TRUE(record.messages().empty());
    expectSameBytes(paralleltest::bytesOf(expected), paralleltest::bytesOf(at_the_limit), "at the limit");

    zkDefineLimiteMemoria(need - 1);
    EXPECT_EQ(0, zkNCC(image, templ, false).total());
    ASSERT_EQ(1u, record.messages().size());
    EXPECT_EQ(0u, record.messages()[0].rfind("Erro zkNCC: memoria insuficiente", 0));
}

TEST_F(KeptMemory, CallsSideBySideGiveTheirBytesAndStayWithinTheBound) {
    const std::vector<Operation> all = operations();
    std::vector<Bytes> fresh;
    for (const Operation& op : all) fresh.push_back(onFreshBlocks(op));

    // 48 MiB: a bound of 6 MiB, which the calls side by side pass in use,
    // so that blocks come and go while others are handed out.
    zkDefineLimiteMemoria(48 * kMiB);
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (size_t k = t; k < all.size(); k += 2) {
                    const Bytes bytes = all[k].run();
                    if (bytes != fresh[k]) wrong[t].push_back(all[k].name);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t][0];
    EXPECT_LE(zkMemoriaRetida(), 6 * kMiB);
}

}  // namespace
