// The need that the command plans for an input (--json's memory_bytes)
// against the peak resident memory of its run, measured in the child by the
// preloaded sampler: within 1.5 times either way, for working memory from
// tens to a few hundred MiB. Each run's peak is taken above the peak of the
// same command on a tiny input (the libraries, the thread pool and the
// command's own small allocations), and so is its plan. convert's plan is
// the need its refusal states, rounded up to the MiB.
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <functional>

#include "apps/memory_support.h"

namespace {

using namespace clitest;

struct PeakCase {
    const char* what;
    std::vector<std::string> args;  // "IMAGE" stands for the input
    std::function<void(const std::string& name, bool tiny)> make;
    const char* suffix;  // of the input
};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string replaced(const std::string& word, const std::string& image) { return word == "IMAGE" ? image : word; }

// Runs the case on its input and returns the plan and the measured peak.
// convert prints no document: its plan is the need its refusal states.
void runCase(const PeakCase& c, const ScratchDir& dir, bool tiny, uint64_t& planned, uint64_t& peak) {
    const std::string image = dir.file(std::string(tiny ? "tiny." : "input.") + c.suffix);
    c.make(image, tiny);
    std::vector<std::string> args;
    for (const std::string& word : c.args) args.push_back(replaced(word, image));
    const bool json = args[0] != "convert";
    if (json) args.push_back("--json");
    const Measured m = measuredOcelo(args, dir);
    ASSERT_EQ(m.run.status, 0) << describe(m.run);
    peak = m.peak;
    if (json) {
        const std::vector<uint64_t> plans = plannedBytes(m.run.out);
        ASSERT_EQ(plans.size(), 1u) << m.run.out;
        planned = plans[0];
        return;
    }
    args.insert(args.end(), {"--max-memory", "1"});
    const Outcome refused = ocelo(args, dir);
    if (tiny && refused.status == 0) return;  // less than 1 MiB: nothing beside the baseline
    ASSERT_EQ(refused.status, 1) << describe(refused);
    planned = static_cast<uint64_t>(refusedNeedMiB(refused.err) * kMiB);
}

TEST(MemoryPeaks, PlannedNeedsHoldWithinOneAndAHalfOfTheMeasuredPeaks) {
    if (!canMeasurePeaks()) GTEST_SKIP() << "the peaks are not measured under the sanitizers";
    ScratchDir dir;
    // Shared operands: templates cut from noise, kernels as text matrices.
    writeNoise(dir.file("t31.png"), 31, 31, 1, 7);
    writeNoise(dir.file("t101.png"), 101, 101, 1, 8);
    for (int k = 0; k < 8; ++k) writeNoise(dir.file("s" + std::to_string(k) + ".png"), 31, 31, 1, 20 + k);
    for (int k = 0; k < 4; ++k) writeNoise(dir.file("m" + std::to_string(k) + ".png"), 63, 63, 1, 30 + k);
    writeTextMatrix(dir.file("k31.txt"), 31, 31, 9);
    writeTextMatrix(dir.file("k200.txt"), 200, 200, 10);
    const auto noise = [](int rows, int cols, int channels, int tiny_side) {
        return [=](const std::string& name, bool tiny) {
            writeNoise(name, tiny ? tiny_side : rows, tiny ? tiny_side : cols, channels, 1);
        };
    };
    const auto discs = [](int side, int tiny_side) {
        return [=](const std::string& name, bool tiny) {
            writeDiscs(name, tiny ? tiny_side : side, tiny ? tiny_side : side);
        };
    };
    // Noise at the float path's depths: 16-bit samples, or floats.
    const auto deep = [](int side, int tiny_side, int depth) {
        return [=](const std::string& name, bool tiny) {
            cv::Mat pixels(tiny ? tiny_side : side, tiny ? tiny_side : side, depth);
            cv::theRNG().state = 3;
            cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(depth == CV_16U ? 65536 : 1));
            cv::imwrite(name, pixels);
        };
    };
    {
        cv::Mat mask(31, 31, CV_8U, cv::Scalar::all(255));
        mask(cv::Rect(0, 0, 8, 8)).setTo(0);
        cv::imwrite(dir.file("mask31.png"), mask);
    }
    const std::string t31 = dir.file("t31.png"), t101 = dir.file("t101.png");
    std::vector<std::string> eight{"multncc", "IMAGE"}, four{"multncc", "IMAGE"};
    for (int k = 0; k < 8; ++k) eight.push_back(dir.file("s" + std::to_string(k) + ".png"));
    for (int k = 0; k < 4; ++k) four.push_back(dir.file("m" + std::to_string(k) + ".png"));
    eight.insert(eight.end(), {"--threads", "4"});
    four.insert(four.end(), {"--threads", "8", "--abs"});
    const PeakCase cases[] = {
        {"ncc 2048 x 2048, 31 x 31", {"ncc", "IMAGE", t31, "--threads", "4"}, noise(2048, 2048, 1, 64), "png"},
        {"ncc 2000 x 3000, 101 x 101", {"ncc", "IMAGE", t101, "--threads", "8"}, noise(2000, 3000, 1, 128), "png"},
        {"ncc 1024 x 1024 with --out and --draw",
         {"ncc", "IMAGE", t31, "--threads", "2", "--out", dir.file("scores.png"), "--draw", dir.file("found.png")},
         noise(1024, 1024, 1, 64), "png"},
        {"multncc 1024 x 1024, 8 of 31 x 31", eight, noise(1024, 1024, 1, 64), "png"},
        {"multncc 2048 x 2048, 4 of 63 x 63, --abs", four, noise(2048, 2048, 1, 128), "png"},
        {"ncc 2048 x 2048 16-bit, 31 x 31", {"ncc", "IMAGE", t31, "--threads", "4"}, deep(2048, 64, CV_16U), "png"},
        {"ncc 1024 x 1024 float, --mask-image, --draw",
         {"ncc", "IMAGE", t31, "--mask-image", dir.file("mask31.png"), "--draw", dir.file("found.png")},
         deep(1024, 64, CV_32F), "tiff"},
        {"ncc 2048 x 2048, --mask-image", {"ncc", "IMAGE", t31, "--mask-image", dir.file("mask31.png")},
         noise(2048, 2048, 1, 64), "png"},
        {"multncc 1024 x 1024 float, 8 of 31 x 31", with(eight, {"--abs"}), deep(1024, 64, CV_32F), "tiff"},
        {"conv 2048 x 2048 by 31 x 31, s", {"conv", "IMAGE", dir.file("k31.txt")}, noise(2048, 2048, 1, 64), "png"},
        {"conv 1024 x 1024 by 200 x 200, f, --out .img",
         {"conv", "IMAGE", dir.file("k200.txt"), "--mode", "f", "--out", dir.file("result.img")},
         noise(1024, 1024, 1, 64), "png"},
        {"circles 1024 x 1024, radii 10 ... 40", {"circles", "IMAGE", "--rmin", "10", "--rmax", "40", "--threads", "4"},
         discs(1024, 64), "pgm"},
        {"circles 2048 x 2048, radii 40 ... 80 by 2, --both",
         {"circles", "IMAGE", "--rmin", "40", "--rmax", "80", "--step", "2", "--both", "--threads", "4"},
         discs(2048, 96), "pgm"},
        {"info 3000 x 4000 colour", {"info", "IMAGE"}, noise(3000, 4000, 3, 64), "png"},
        {"convert 3000 x 3000 grey to .pgm", {"convert", "IMAGE", dir.file("out.pgm")}, noise(3000, 3000, 1, 64),
         "png"},
        {"convert 2048 x 2048 colour to .png", {"convert", "IMAGE", dir.file("out.png")}, noise(2048, 2048, 3, 64),
         "png"},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t base_plan = 0, base_peak = 0, plan = 0, peak = 0;
        ASSERT_NO_FATAL_FAILURE(runCase(c, dir, true, base_plan, base_peak));
        ASSERT_NO_FATAL_FAILURE(runCase(c, dir, false, plan, peak));
        ASSERT_GT(plan, base_plan);
        ASSERT_GT(peak, base_peak);
        const double planned = static_cast<double>(plan - base_plan), measured = static_cast<double>(peak - base_peak);
        std::printf("peak: %-50s planned %7.1f MiB measured %7.1f MiB ratio %.2f\n", c.what, planned / kMiB,
                    measured / kMiB, measured / planned);
        EXPECT_GE(planned, 10.0 * kMiB) << "too small a case to tell";
        EXPECT_LE(measured, 1.5 * planned);
        EXPECT_GE(measured, planned / 1.5);
    }
}

}  // namespace
