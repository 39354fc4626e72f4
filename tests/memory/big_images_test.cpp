// Images whose files claim more than memory allows are refused in a child
// process before they are decoded, with little memory used: a 1 MB PNG of
// 30000 x 30000 pixels, made by streaming its rows through zlib, and a
// 10 KB WebP of 16383 x 16383. An image of 5120 x 5120 still reads and
// matches under the default limit.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/black_png.h"
#include "common/scratch_dir.h"
#include "ocelo.h"
#include "probe_runner.h"

namespace {

using testcommon::ScratchDir;
using testcommon::writeBlackPng;

#ifdef OCELO_SANITIZED
// The sanitizers' own allocator and shadow memory count too.
constexpr unsigned long long kLittle = 256ull << 20;
#else
constexpr unsigned long long kLittle = 32ull << 20;
#endif

struct BombCase {
    const char* name;
    std::string file;
    const char* target;
};

TEST(BigImages, ClaimsPastTheLimitAreRefusedBeforeDecoding) {
    ScratchDir dir;
    const std::string png = dir.file("black_30000.png");
    ASSERT_TRUE(writeBlackPng(png, 30000, 30000));
    std::ifstream size_of(png, std::ios::binary | std::ios::ate);
    EXPECT_LT(size_of.tellg(), 2 << 20);
    const BombCase cases[] = {
        {"30000 x 30000 PNG, grey", png, "g"},
        {"30000 x 30000 PNG, values at their depth", png, "v"},
        {"16383 x 16383 WebP, colour", std::string(OCELO_MEMORY_FIXTURES) + "/canvas_16383x16383.webp", "c"},
    };
    // 512 MiB: what a small machine's budget might be.
    const std::string limit = std::to_string(512ull << 20);
    for (const BombCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long long refused = 0, peak = 0;
        ASSERT_TRUE(memtest::twoNumbers(memtest::runProbe({"1", "refuse", limit, c.file, c.target}), refused, peak));
        EXPECT_EQ(refused, 1u);
        EXPECT_LT(peak, kLittle);
    }
}

TEST(BigImages, A5120SquareImageReadsAndMatchesUnderTheDefaultLimit) {
    ASSERT_EQ(zkLimiteMemoria(), zkLimiteMemoriaPadrao());
    ScratchDir dir;
    const int side = 5120;
    cv::Mat pixels(side, side, CV_8UC1);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            pixels.at<uint8_t>(i, j) = static_cast<uint8_t>((i * 7 + j * 13 + (i * j) % 31) & 0xFF);
    const std::string name = dir.file("big.png");
    ASSERT_TRUE(cv::imwrite(name, pixels));
    IMGGRY scene;
    zkLe(scene, name);
    ASSERT_EQ(scene.rows(), side);
    ASSERT_EQ(scene.cols(), side);
    // The template's anchor (15, 15) over pixel (3015, 2015) gives 1.
    IMGGRY patch(31, 31);
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 31; ++j) patch(i, j) = scene(3000 + i, 2000 + j);
    const IMGFLT scores = zkNCC(scene, patch, false);
    ASSERT_EQ(scores.rows(), side);
    EXPECT_NEAR(scores(3015, 2015), 1.0f, 1e-4f);
}

}  // namespace
