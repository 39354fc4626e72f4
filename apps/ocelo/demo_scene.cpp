#include "demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "detect.h"

namespace cli {

namespace {

constexpr int kRows = 480;
constexpr int kCols = 640;
constexpr int kNoise = 6;  // uniform in -kNoise ... kNoise

// splitmix64: the same numbers on every platform, unlike the standard
// distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }

private:
    uint64_t state_;
};

uint8_t clampGrey(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Gentle waves: strong enough to look like something, too weak for Canny.
IMGGRY ground() {
    IMGGRY image(kRows, kCols);
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            const double waves =
                20 * std::sin(j / 23.0 + 0.8 * std::sin(i / 41.0)) + 12 * std::cos(i / 19.0 - j / 53.0);
            image(i, j) = clampGrey(100 + waves);
        }
    }
    return image;
}

// Random 4 x 4 blocks softened by a 3 x 3 mean: sharp, varied detail that
// matches itself far better than anywhere else.
IMGGRY rough(int rows, int cols, Random& random) {
    IMGGRY blocks(rows, cols);
    const int block_cols = (cols + 3) / 4;
    std::vector<int> values(static_cast<size_t>((rows + 3) / 4) * block_cols);
    for (int& v : values) v = random.between(20, 235);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) blocks(i, j) = static_cast<uint8_t>(values[(i / 4) * block_cols + j / 4]);
    IMGGRY soft(rows, cols);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            int sum = 0, n = 0;
            for (int a = std::max(0, i - 1); a <= std::min(rows - 1, i + 1); ++a)
                for (int b = std::max(0, j - 1); b <= std::min(cols - 1, j + 1); ++b, ++n) sum += blocks(a, b);
            soft(i, j) = static_cast<uint8_t>((sum + n / 2) / n);
        }
    }
    return soft;
}

IMGGRY cut(const IMGGRY& source, int top, int left, int rows, int cols) {
    IMGGRY piece(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) piece(i, j) = source(top + i, left + j);
    return piece;
}

// Pastes the template's non-zero pixels (all of them for a plain one).
Placement paste(IMGGRY& image, const IMGGRY& templ, int top, int left, bool inverted) {
    for (int i = 0; i < templ.rows(); ++i) {
        for (int j = 0; j < templ.cols(); ++j) {
            const uint8_t v = templ(i, j);
            if (v != 0) image(top + i, left + j) = inverted ? static_cast<uint8_t>(255 - v) : v;
        }
    }
    return Placement{top, left, inverted, top + anchor(templ.rows()), left + anchor(templ.cols())};
}

// A bright disc with its rim covered in proportion, so that the edge
// directions follow the circle rather than a staircase.
void drawDisc(IMGGRY& image, const Disc& disc, int value) {
    for (int i = disc.row - disc.radius - 2; i <= disc.row + disc.radius + 2; ++i) {
        for (int j = disc.col - disc.radius - 2; j <= disc.col + disc.radius + 2; ++j) {
            const double d = std::hypot(i - disc.row, j - disc.col);
            const double cover = std::clamp(disc.radius + 0.5 - d, 0.0, 1.0);
            if (cover > 0) image(i, j) = clampGrey(image(i, j) + (value - image(i, j)) * cover);
        }
    }
}

}  // namespace

Scene makeScene() {
    Random random(20240611);
    Scene scene;
    scene.image = ground();
    const IMGGRY source = rough(200, 200, random);

    scene.single = cut(source, 10, 12, 32, 40);
    scene.single_at = paste(scene.image, scene.single, 60, 80, false);

    // A round cut-out: 0 outside the disc, at least 1 inside.
    scene.masked = cut(source, 60, 100, 41, 41);
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 41; ++j) {
            uint8_t& v = scene.masked(i, j);
            v = std::hypot(i - 20, j - 20) <= 20 ? std::max<uint8_t>(v, 1) : 0;
        }
    scene.masked_at = paste(scene.image, scene.masked, 300, 90, false);

    const int corners[3][2] = {{110, 20}, {130, 90}, {150, 160}};
    const int places[3][2] = {{70, 300}, {200, 520}, {380, 330}};
    scene.stack.resize(3, 31, 31);
    for (int k = 0; k < 3; ++k) {
        scene.stack(k) = cut(source, corners[k][0], corners[k][1], 31, 31);
        scene.stack_at.push_back(paste(scene.image, scene.stack(k), places[k][0], places[k][1], k > 0));
    }

    scene.discs = {{210, 250, 22}, {120, 460, 30}, {360, 520, 36}};
    for (const Disc& d : scene.discs) drawDisc(scene.image, d, 215);
    scene.rmin = 16;
    scene.rmax = 44;

    for (int k = 0; k < scene.image.total(); ++k) {
        scene.image.data()[k] = clampGrey(scene.image.data()[k] + random.between(-kNoise, kNoise));
    }
    return scene;
}

}  // namespace cli
