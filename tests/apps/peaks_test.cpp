// The search for the strongest peaks takes the cells in batches of bounded
// size; it must give what taking them all at once, in order, gives: here a
// direct reference (every candidate cell sorted, then kept greedily) on maps
// whose strongest cells are nearly all suppressed (so that many batches
// are needed), with ties, NaN and a floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ocelo/peaks.h"  // the command's, under apps/

namespace {

using cli::Peak;
using cli::Reach;

std::vector<Peak> directPeaks(const std::vector<const IMGFLT*>& planes, int count, const cli::Suppresses& suppresses,
                              float floor) {
    std::vector<Peak> cells;
    for (size_t k = 0; k < planes.size(); ++k)
        for (int i = 0; i < planes[k]->rows(); ++i)
            for (int j = 0; j < planes[k]->cols(); ++j) {
                const float v = (*planes[k])(i, j);
                if (std::isfinite(v) && v > floor) cells.push_back(Peak{static_cast<int>(k), i, j, v});
            }
    // Stronger first; equal values in plane, row, column order.
    std::stable_sort(cells.begin(), cells.end(), [](const Peak& a, const Peak& b) { return a.value > b.value; });
    std::vector<Peak> kept;
    for (const Peak& c : cells) {
        if (static_cast<int>(kept.size()) == count) break;
        if (std::none_of(kept.begin(), kept.end(), [&](const Peak& k) { return suppresses(k, c); })) kept.push_back(c);
    }
    return kept;
}

bool nearBy(const Peak& a, const Peak& b, const Reach& r) {
    return std::abs(a.plane - b.plane) <= r.planes && std::abs(a.row - b.row) <= r.rows &&
           std::abs(a.col - b.col) <= r.cols;
}

void expectSame(const std::vector<Peak>& found, const std::vector<Peak>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(found[k].plane, expected[k].plane);
        EXPECT_EQ(found[k].row, expected[k].row);
        EXPECT_EQ(found[k].col, expected[k].col);
        EXPECT_EQ(found[k].value, expected[k].value);
    }
}

// A few broad hills, their values in steps, so that there are long runs of
// equal values; NaN in one corner.
IMGFLT hills(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> row(0, rows - 1), col(0, cols - 1);
    std::vector<std::pair<int, int>> tops;
    for (int k = 0; k < 6; ++k) tops.emplace_back(row(rng), col(rng));
    IMGFLT map(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            float v = 0;
            for (size_t k = 0; k < tops.size(); ++k) {
                const double d = std::hypot(i - tops[k].first, j - tops[k].second);
                v = std::max(v, static_cast<float>(std::floor((200.0 - d) / 4) + 10.0 * k));
            }
            map(i, j) = i < 5 && j < 5 ? std::numeric_limits<float>::quiet_NaN() : v;
        }
    return map;
}

TEST(Peaks, BatchesGiveWhatTakingEveryCellInOrderGives) {
    const IMGFLT map = hills(300, 400, 1);
    const IMGFLT flat = [] {
        IMGFLT m(120, 130);
        m.fill(2.5f);
        return m;
    }();
    const IMGFLT planes[] = {hills(90, 100, 2), hills(90, 100, 3), hills(90, 100, 4)};
    const std::vector<const IMGFLT*> stack{&planes[0], &planes[1], &planes[2]};
    struct Case {
        const char* what;
        std::vector<const IMGFLT*> planes;
        int count;
        Reach reach;
        float floor;
    };
    const Case cases[] = {
        // Each kept peak suppresses some 30,000 cells, most of them
        // stronger than the next peak: several batches.
        {"broad suppression", {&map}, 12, {0, 90, 90}, -1e9f},
        {"narrow suppression", {&map}, 40, {0, 2, 3}, -1e9f},
        {"a floor above most cells", {&map}, 50, {0, 20, 20}, 60.0f},
        {"everything equal: index order", {&flat}, 30, {0, 15, 17}, 0.0f},
        {"more peaks asked than there are", {&map}, 100000, {0, 40, 40}, -1e9f},
        {"a stack of planes", stack, 25, {1, 30, 30}, -1e9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rule = [&](const Peak& a, const Peak& b) { return nearBy(a, b, c.reach); };
        expectSame(cli::strongestPeaks(c.planes, c.count, c.reach, c.floor), directPeaks(c.planes, c.count, rule, c.floor));
    }
    // The circle search's rule: whatever lies within the kept one's radius.
    const cli::Suppresses within = [](const Peak& kept, const Peak& candidate) {
        return std::hypot(kept.row - candidate.row, kept.col - candidate.col) <= 50 + 10 * kept.plane;
    };
    expectSame(cli::strongestPeaks(stack, 8, within, 0.0f), directPeaks(stack, 8, within, 0.0f));
}

TEST(Peaks, WhatASearchHoldsStaysASmallPartOfTheCells) {
    // A 32nd of a large stack, and the first batch of a small one.
    EXPECT_EQ(cli::peakSearchBytes(uint64_t{1} << 30, 5), (uint64_t{1} << 30) / 32 * 16);
    EXPECT_EQ(cli::peakSearchBytes(1000, 5), 1000u * 16);
    EXPECT_LE(cli::peakSearchBytes(uint64_t{1} << 24, 5), (uint64_t{1} << 24) / 16 * 16);
}

}  // namespace
