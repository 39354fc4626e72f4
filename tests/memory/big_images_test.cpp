// Images whose files claim more than memory allows are refused in a child
// process before they are decoded, with little memory used: a 1 MB PNG of
// 30000 x 30000 pixels, made here by streaming its rows through zlib, and a
// 10 KB WebP of 16383 x 16383. An image of 5120 x 5120 still reads and
// matches under the default limit.
#include <gtest/gtest.h>

#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "ocelo.h"
#include "probe_runner.h"

namespace {

using testcommon::ScratchDir;

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void writeChunk(std::ofstream& out, const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    putBig32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    putBig32(chunk, static_cast<uint32_t>(crc));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
}

// A grey PNG of rows x cols black pixels, its rows deflated as they are
// made: a row in memory at a time, never the image.
bool writeBlackPng(const std::string& name, int rows, int cols) {
    std::ofstream out(name, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<uint8_t> ihdr;
    putBig32(ihdr, static_cast<uint32_t>(cols));
    putBig32(ihdr, static_cast<uint32_t>(rows));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    writeChunk(out, "IHDR", ihdr);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) return false;
    std::vector<uint8_t> row(static_cast<size_t>(cols) + 1, 0);  // filter byte 0, then the pixels
    std::vector<uint8_t> deflated(1 << 20);
    for (int i = 0; i <= rows; ++i) {
        const bool last = i == rows;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = deflated.data();
            stream.avail_out = static_cast<uInt>(deflated.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t made = deflated.size() - stream.avail_out;
            if (made > 0) writeChunk(out, "IDAT", {deflated.begin(), deflated.begin() + made});
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    writeChunk(out, "IEND", {});
    return static_cast<bool>(out);
}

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
