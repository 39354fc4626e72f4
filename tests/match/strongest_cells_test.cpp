// The search for the strongest cells takes them in batches of bounded size,
// spread over the workers; it must offer what taking them all at once, in
// order, offers: here a direct reference (every candidate cell sorted, then
// kept greedily) on maps whose strongest cells are nearly all dropped (so
// that many batches are needed), with ties, tie numbers, NaN, a floor, a
// region, local maxima and several planes, at 1, 2 and 8 threads.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/thread_count_param.h"
#include "match/strongest_cells.h"
#include "ocelo.h"

namespace {

using ocelo::Cell;
using ocelo::CellPlanes;

struct Found {
    int plane, row, col;
    float value;
    int32_t tie;
};

// Whether a found cell makes a later one a duplicate.
using Rule = std::function<bool(const Found& kept, const Found& candidate)>;

float rankOf(const CellPlanes& s, int plane, int row, int col) {
    const float v = s.planes[static_cast<size_t>(plane)][static_cast<size_t>(row) * s.cols + col];
    return s.modulus ? std::fabs(v) : v;
}

bool candidate(const CellPlanes& s, int plane, int row, int col) {
    const float v = rankOf(s, plane, row, col);
    if (!(std::isfinite(v) && v > s.floor)) return false;
    if (!s.local_maxima) return true;
    for (int i = std::max(s.row0, row - 1); i <= std::min(s.row1 - 1, row + 1); ++i)
        for (int j = std::max(s.col0, col - 1); j <= std::min(s.col1 - 1, col + 1); ++j) {
            const float u = rankOf(s, plane, i, j);
            if (std::isfinite(u) && u > v) return false;
        }
    return true;
}

std::vector<Found> direct(const CellPlanes& s, int count, const Rule& rule) {
    std::vector<Found> cells;
    for (size_t k = 0; k < s.planes.size(); ++k)
        for (int i = s.row0; i < s.row1; ++i)
            for (int j = s.col0; j < s.col1; ++j) {
                if (!candidate(s, static_cast<int>(k), i, j)) continue;
                const int32_t tie = s.ties ? s.ties[static_cast<size_t>(i) * s.cols + j] : 0;
                cells.push_back(Found{static_cast<int>(k), i, j, rankOf(s, static_cast<int>(k), i, j), tie});
            }
    // Stronger first; equal values by tie number, then in plane, row,
    // column order.
    std::stable_sort(cells.begin(), cells.end(), [](const Found& a, const Found& b) {
        return a.value != b.value ? a.value > b.value : a.tie < b.tie;
    });
    std::vector<Found> kept;
    for (const Found& c : cells) {
        if (static_cast<int>(kept.size()) == count) break;
        if (std::none_of(kept.begin(), kept.end(), [&](const Found& k) { return rule(k, c); })) kept.push_back(c);
    }
    return kept;
}

std::vector<Found> searched(const CellPlanes& s, int count, const Rule& rule) {
    std::vector<Found> kept;
    const uint64_t plane_cells = static_cast<uint64_t>(s.rows) * static_cast<uint64_t>(s.cols);
    ocelo::strongestCells(s, count, [&](const Cell& cell) {
        const uint64_t within = cell.index % plane_cells;
        const Found c{static_cast<int>(cell.index / plane_cells), static_cast<int>(within / s.cols),
                      static_cast<int>(within % s.cols), cell.value, cell.tie};
        if (std::any_of(kept.begin(), kept.end(), [&](const Found& k) { return rule(k, c); })) return false;
        kept.push_back(c);
        return true;
    });
    return kept;
}

void expectSame(const std::vector<Found>& found, const std::vector<Found>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(found[k].plane, expected[k].plane);
        EXPECT_EQ(found[k].row, expected[k].row);
        EXPECT_EQ(found[k].col, expected[k].col);
        EXPECT_EQ(found[k].value, expected[k].value);
        EXPECT_EQ(found[k].tie, expected[k].tie);
    }
}

// A few broad hills, their values in steps, so that there are long runs of
// equal values; NaN in one corner, negative values in another.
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
            if (i < 5 && j < 5) v = std::numeric_limits<float>::quiet_NaN();
            if (i >= rows - 4 && j < 6) v = -3 * v;
            map(i, j) = v;
        }
    return map;
}

IMGSHT tieNumbers(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> number(0, 3);
    IMGSHT ties(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) ties(i, j) = static_cast<int16_t>(number(rng));
    return ties;
}

CellPlanes planesOf(const std::vector<const IMGFLT*>& maps) {
    CellPlanes s;
    for (const IMGFLT* m : maps) s.planes.push_back(m->data());
    s.rows = s.row1 = maps[0]->rows();
    s.cols = s.col1 = maps[0]->cols();
    s.floor = -1e9f;
    return s;
}

Rule within(int planes, int rows, int cols) {
    return [=](const Found& a, const Found& b) {
        return std::abs(a.plane - b.plane) <= planes && std::abs(a.row - b.row) <= rows &&
               std::abs(a.col - b.col) <= cols;
    };
}

using ThreadCounts = testcommon::ThreadCountParam;

TEST_P(ThreadCounts, BatchesOfferWhatTakingEveryCellInOrderOffers) {
    const IMGFLT map = hills(300, 400, 1);
    IMGFLT flat(120, 130);
    flat.fill(2.5f);
    IMGFLT small_flat(30, 70);
    small_flat.fill(-1.5f);
    const IMGSHT ties = tieNumbers(300, 400, 5);
    const IMGFLT planes[] = {hills(90, 100, 2), hills(90, 100, 3), hills(90, 100, 4)};
    const std::vector<const IMGFLT*> stack{&planes[0], &planes[1], &planes[2]};

    struct Case {
        const char* what;
        CellPlanes source;
        int count;
        Rule rule;
    };
    std::vector<Case> cases;
    // Each kept cell drops some 30,000 cells, most of them stronger than
    // the next one kept: several batches.
    cases.push_back({"broad suppression", planesOf({&map}), 12, within(0, 90, 90)});
    cases.push_back({"narrow suppression", planesOf({&map}), 40, within(0, 2, 3)});
    CellPlanes floored = planesOf({&map});
    floored.floor = 60.0f;
    cases.push_back({"a floor above most cells", floored, 50, within(0, 20, 20)});
    cases.push_back({"everything equal: index order", planesOf({&flat}), 30, within(0, 15, 17)});
    cases.push_back({"more asked than there are", planesOf({&map}), 100000, within(0, 40, 40)});
    cases.push_back({"a stack of planes", planesOf(stack), 25, within(1, 30, 30)});
    CellPlanes tied = planesOf({&map});
    tied.ties = ties.data();
    cases.push_back({"equal values by tie number first", tied, 60, within(0, 3, 3)});
    CellPlanes region = planesOf({&map});
    region.row0 = 7, region.row1 = 281, region.col0 = 11, region.col1 = 390;
    region.modulus = true;
    cases.push_back({"a region, by modulus", region, 30, within(0, 25, 25)});
    CellPlanes maxima = region;
    maxima.local_maxima = true;
    maxima.ties = ties.data();
    cases.push_back({"local maxima of a region", maxima, 400, within(0, 1, 1)});
    cases.push_back({"local maxima, broad suppression", maxima, 40, within(0, 70, 70)});
    CellPlanes all_maxima = planesOf({&small_flat});
    all_maxima.local_maxima = true;
    cases.push_back({"a plateau: every cell a local maximum", all_maxima, 100000, within(0, 0, 0)});
    // The circle search's rule: whatever lies within the kept one's radius.
    cases.push_back({"within a radius", planesOf(stack), 8, [](const Found& kept, const Found& candidate) {
                         return std::hypot(kept.row - candidate.row, kept.col - candidate.col) <=
                                50 + 10 * kept.plane;
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSame(searched(c.source, c.count, c.rule), direct(c.source, c.count, c.rule));
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadCounts, ::testing::Values(1, 2, 8));

TEST(StrongestCells, WhatASearchHoldsStaysASmallPartOfTheCells) {
    // A 32nd of a large stack, and the whole of a small one, 16 bytes a
    // cell, however many cells are wanted.
    EXPECT_EQ(ocelo::strongestCellsBytes(uint64_t{1} << 30), (uint64_t{1} << 30) / 32 * 16);
    EXPECT_EQ(ocelo::strongestCellsBytes(1000), 1000u * 16);
    EXPECT_EQ(ocelo::strongestCellsBytes(uint64_t{1} << 24), (uint64_t{1} << 24) / 32 * 16);
}

}  // namespace
