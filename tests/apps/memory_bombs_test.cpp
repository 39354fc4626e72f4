// Files that claim far more pixels than they hold: a PNG of 30000 x 30000
// black pixels in about 1 MB, and a WebP of about 10 KB claiming a
// 16383 x 16383 canvas. ncc, info and circles refuse them from their
// headers, holding little memory (measured in the child, above the same
// run on a tiny image). Under the default limit the PNG is refused as well
// wherever its plan passes that limit, and an image of 5120 x 5120 is still
// matched.
#include <opencv2/imgcodecs.hpp>

#include "apps/memory_support.h"
#include "common/black_png.h"

namespace {

using namespace clitest;

TEST(MemoryBombs, NccInfoAndCirclesRefuseThemFromTheirHeaders) {
    ScratchDir dir;
    const std::string png = dir.file("black.png");
    ASSERT_TRUE(testcommon::writeBlackPng(png, 30000, 30000));
    ASSERT_LT(std::filesystem::file_size(png), 2u << 20);
    const std::string webp = std::string(OCELO_MEMORY_FIXTURES) + "/canvas_16383x16383.webp";
    const std::string tiny = dir.file("tiny.png");
    writeNoise(tiny, 40, 40, 1, 1);
    writeNoise(dir.file("t.png"), 15, 15, 1, 2);
    struct Bomb {
        const char* file;
        const char* claim;
    };
    const Bomb bombs[] = {{png.c_str(), "the image (30000 x 30000 png)"},
                          {webp.c_str(), "the image (16383 x 16383 webp)"}};
    // 512 MiB: what a small machine's share might be.
    const std::vector<std::vector<std::string>> commands{
        {"ncc", "IMAGE", dir.file("t.png"), "--max-memory", "512"},
        {"info", "IMAGE", "--max-memory", "512"},
        {"circles", "IMAGE", "--rmin", "5", "--rmax", "20", "--max-memory", "512"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        auto withInput = [&](const std::string& image) {
            std::vector<std::string> args = command;
            args[1] = image;
            return args;
        };
        const Measured baseline = measuredOcelo(withInput(tiny), dir);
        ASSERT_EQ(baseline.run.status, 0) << describe(baseline.run);
        for (const Bomb& b : bombs) {
            SCOPED_TRACE(b.file);
            const Measured m = measuredOcelo(withInput(b.file), dir);
            EXPECT_EQ(m.run.status, 1) << describe(m.run);
            EXPECT_TRUE(holdsAll(firstLine(m.run.err), {"ocelo " + command[0] + ": " + b.file + ": " + b.claim,
                                                        " would need ", "more than the memory limit of 512 MiB"}))
                << m.run.err;
            if (canMeasurePeaks()) {
                EXPECT_LT(m.peak, baseline.peak + 16 * kMiB) << "peak " << m.peak << ", baseline " << baseline.peak;
            }
        }
    }
}

TEST(MemoryBombs, The30000SquarePngIsRefusedUnderTheDefaultLimit) {
    ScratchDir dir;
    const std::string png = dir.file("black.png");
    ASSERT_TRUE(testcommon::writeBlackPng(png, 30000, 30000));
    writeNoise(dir.file("t.png"), 15, 15, 1, 2);
    // The plan, from the refusal at the smallest limit.
    const Outcome probe = ocelo({"ncc", png, dir.file("t.png"), "--max-memory", "1"}, dir);
    ASSERT_EQ(probe.status, 1) << describe(probe);
    const size_t at = probe.err.find(" would need ");
    ASSERT_NE(at, std::string::npos) << probe.err;
    const uint64_t need = std::stoull(probe.err.substr(at + 12)) * kMiB;
    if (need <= zkLimiteMemoriaPadrao()) {
        GTEST_SKIP() << "this machine's default limit (" << zkLimiteMemoriaPadrao() / kMiB
                     << " MiB) holds the " << need / kMiB << " MiB the match needs";
    }
    const Measured m = measuredOcelo({"ncc", png, dir.file("t.png")}, dir);
    EXPECT_EQ(m.run.status, 1) << describe(m.run);
    EXPECT_TRUE(holdsAll(firstLine(m.run.err), {"the image (30000 x 30000 png)", " would need ",
                                                "more than the memory limit of "}))
        << m.run.err;
    if (canMeasurePeaks()) {
        const Measured tiny = measuredOcelo({"ncc", dir.file("t.png"), dir.file("t.png")}, dir);
        EXPECT_LT(m.peak, tiny.peak + 16 * kMiB) << "peak " << m.peak << ", baseline " << tiny.peak;
    }
}

TEST(MemoryBombs, A5120SquareImageIsStillMatchedUnderTheDefaultLimit) {
    ScratchDir dir;
    const int side = 5120;
    cv::Mat pixels(side, side, CV_8UC1);
    cv::theRNG().state = 5;
    cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
    const std::string scene = dir.file("big.png"), patch = dir.file("patch.png");
    ASSERT_TRUE(cv::imwrite(scene, pixels));
    // The template's anchor (15, 15) lies over pixel (3015, 2015).
    ASSERT_TRUE(cv::imwrite(patch, pixels(cv::Rect(2000, 3000, 31, 31))));
    const Outcome run = ocelo({"ncc", scene, patch, "--top", "1", "--json"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(holdsAll(run.out, {"\"row\": 3015", "\"col\": 2015", "\"score\": 1.0000"})) << run.out;
    const std::vector<uint64_t> planned = plannedBytes(run.out);
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_GT(planned[0], 5120ull * 5120 * 4) << "at least the scores";
}

}  // namespace
