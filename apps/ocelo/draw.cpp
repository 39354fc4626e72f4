/*
 * Colours float results and draws marks onto pictures. Single values pass through one of two
 * piecewise linear colour scales, and whole maps apply the same functions pixel by pixel. Scores
 * use a fixed scale, so two score maps can be compared by eye, whereas a heat map is scaled to its
 * own largest finite value. Marks write straight into the image passed in, so a later mark covers
 * an earlier one.
 */
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cli {

namespace {

struct Stop {
    float at;
    COR colour;
};

// The subtraction is done in int, so falling channels work as well as rising ones; `t` must lie in
// 0 ... 1 for the result to fit a byte.
uint8_t mix(uint8_t a, uint8_t b, float t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

// Piecewise linear interpolation between the stops, which are in order.
template <size_t N>
COR along(const Stop (&stops)[N], float value) {
    // A score of 0.25 lies halfway between the stops at 0 and 0.5 and gives (245, 195, 165). NaN
    // fails each comparison and would get the last colour, so callers must catch it first.
    if (value <= stops[0].at) return stops[0].colour;
    for (size_t k = 1; k < N; ++k) {
        if (value <= stops[k].at) {
            const float t = (value - stops[k - 1].at) / (stops[k].at - stops[k - 1].at);
            const COR& a = stops[k - 1].colour;
            const COR& b = stops[k].colour;
            return COR{mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
        }
    }
    return stops[N - 1].colour;
}

const Stop kScoreScale[] = {
    {-1.0f, {20, 30, 140}}, {-0.5f, {90, 150, 230}}, {0.0f, {250, 250, 250}},
    {0.5f, {240, 140, 80}}, {1.0f, {150, 10, 20}},
};

const Stop kHeatScale[] = {
    {0.0f, {0, 0, 0}}, {0.4f, {200, 20, 0}}, {0.75f, {255, 200, 0}}, {1.0f, {255, 255, 255}},
};

}  // namespace

COR scoreColour(float value) {
    if (std::isnan(value)) return COR{0, 0, 0};
    return along(kScoreScale, value);
}

COR heatColour(float value, float top) {
    // Written as a negation so that a NaN `top` is caught too, before the division.
    if (!(top > 0.0f) || !std::isfinite(value)) return COR{0, 0, 0};
    // The root keeps the weak votes visible beside a few strong peaks.
    return along(kHeatScale, std::sqrt(std::max(value, 0.0f) / top));
}

IMGCOR scoreMap(const IMGFLT& scores) {
    IMGCOR picture(scores.rows(), scores.cols());
    for (int k = 0; k < scores.total(); ++k) picture.data()[k] = scoreColour(scores.data()[k]);
    return picture;
}

IMGCOR heatMap(const IMGFLT& amounts) {
    // Stays 0 when no value is positive, and heatColour then paints the whole plane black.
    float top = 0.0f;
    for (int k = 0; k < amounts.total(); ++k) {
        if (std::isfinite(amounts.data()[k])) top = std::max(top, amounts.data()[k]);
    }
    IMGCOR picture(amounts.rows(), amounts.cols());
    for (int k = 0; k < amounts.total(); ++k) picture.data()[k] = heatColour(amounts.data()[k], top);
    return picture;
}

IMGCOR toColour(const IMGGRY& grey) {
    IMGCOR colour(grey.rows(), grey.cols());
    for (int k = 0; k < grey.total(); ++k) {
        const uint8_t v = grey.data()[k];
        colour.data()[k] = COR{v, v, v};
    }
    return colour;
}

IMGGRY toGrey(const IMGCOR& colour) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) {
        const COR& p = colour.data()[k];
        // The weights add up to 1, so a pixel with equal channels keeps its value.
        grey.data()[k] = static_cast<uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
    }
    return grey;
}

IMGGRY stretched(const IMGFLT& values) {
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (int k = 0; k < values.total(); ++k) {
        const float v = values.data()[k];
        if (!std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    IMGGRY grey(values.rows(), values.cols());
    // A constant image has no range; 1 avoids dividing by zero and makes it all 0. With values
    // from -1 to 1, a 0 becomes 127.5, rounded to 128.
    const double range = high > low ? static_cast<double>(high) - low : 1.0;
    for (int k = 0; k < values.total(); ++k) {
        const float v = values.data()[k];
        grey.data()[k] = std::isfinite(v) ? static_cast<uint8_t>(std::lround(255.0 * (v - low) / range)) : 0;
    }
    return grey;
}

void drawCircle(IMGCOR& image, double row, double col, double radius, COR colour, double thickness) {
    const double reach = radius + thickness;
    const int top = std::max(0, static_cast<int>(std::floor(row - reach)));
    const int bottom = std::min(image.rows() - 1, static_cast<int>(std::ceil(row + reach)));
    const int left = std::max(0, static_cast<int>(std::floor(col - reach)));
    const int right = std::min(image.cols() - 1, static_cast<int>(std::ceil(col + reach)));
    for (int i = top; i <= bottom; ++i) {
        for (int j = left; j <= right; ++j) {
            // The ring is centred on the radius: radius 10 with thickness 2 colours distances 9
            // ... 11.
            if (std::abs(std::hypot(i - row, j - col) - radius) <= thickness / 2) image(i, j) = colour;
        }
    }
}

void drawRectangle(IMGCOR& image, int top, int left, int bottom, int right, COR colour) {
    for (int j = left; j <= right; ++j) {
        image(top, j) = colour;
        image(bottom, j) = colour;
    }
    for (int i = top; i <= bottom; ++i) {
        image(i, left) = colour;
        image(i, right) = colour;
    }
}

void drawCross(IMGCOR& image, int row, int col, int half, COR colour) {
    // Both arms include the centre, so half 3 gives arms of 7 pixels.
    for (int d = -half; d <= half; ++d) {
        image(row + d, col) = colour;
        image(row, col + d) = colour;
    }
}

}  // namespace cli
