// The rules of zkCasamentos at their edges, on maps made by hand: the
// half-area overlap, ties, the region searched, local maxima, NaN and the
// infinities, and the arguments it refuses.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/match_search.h"
#include "common/thread_count_param.h"
#include "match_support.h"
#include "ocelo/memory.h"
#include "ocelo/peaks.h"

namespace {

using matchtest::RecordErros;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A map of `ground` (-1) with the given peaks; template numbers where asked.
struct Peak {
    int row, col;
    float value;
    int templ;
};

IMGFLT mapWith(int rows, int cols, const std::vector<Peak>& peaks, IMGSHT* which = nullptr, float ground = -1.0f) {
    IMGFLT map(rows, cols);
    map.fill(ground);
    if (which) {
        which->resize(rows, cols);
        which->fill(int16_t{0});
    }
    for (const Peak& p : peaks) {
        map(p.row, p.col) = p.value;
        if (which) (*which)(p.row, p.col) = static_cast<int16_t>(p.templ);
    }
    return map;
}

TEST(FindMatches, WindowsOverlappingByMoreThanHalfAreDropped) {
    // A 10 x 8 template: 80 pixels, half of them 40. The command's old rule
    // dropped whatever lay within 5 rows and 4 columns.
    struct Offset {
        const char* what;
        int dr, dc;
        bool kept;
    };
    const Offset offsets[] = {
        {"4 columns: exactly half", 0, 4, true},   {"3 columns: 50 of 80", 0, 3, false},
        {"5 rows: exactly half", 5, 0, true},      {"4 rows: 48 of 80", -4, 0, false},
        {"2 and 3: exactly half", 2, -3, true},    {"2 and 2: 48 of 80", -2, 2, false},
        {"4 and 3: 30 of 80, inside the old box", 4, 3, true},
        {"1 and 1: 63 of 80", 1, 1, false},        {"9 and 7: 1 of 80", 9, 7, true},
    };
    for (const Offset& o : offsets) {
        SCOPED_TRACE(o.what);
        const IMGFLT map = mapWith(60, 60, {{30, 30, 0.9f, 0}, {30 + o.dr, 30 + o.dc, 0.8f, 0}});
        BUSCA_CASAMENTOS busca = testcommon::searchFor(10, 8, 5);
        busca.min_score = 0;
        const std::vector<CASAMENTO> found = zkCasamentos(map, busca);
        ASSERT_EQ(found.size(), o.kept ? 2u : 1u);
        EXPECT_EQ(found[0].row, 30);
        EXPECT_EQ(found[0].col, 30);
        if (o.kept) {
            EXPECT_EQ(found[1].row, 30 + o.dr);
            EXPECT_EQ(found[1].col, 30 + o.dc);
        }
    }
}

// Equal ranking values go by the lower template number, then by row, then
// by column, whichever of the search's workers holds them: each thread
// count splits the rows searched among its workers differently, so the
// ties below fall in one worker at some counts and in two at others.
using TiedMatches = testcommon::ThreadCountParam;

TEST_P(TiedMatches, GoByTemplateNumberThenRowThenColumn) {
    struct Case {
        const char* what;
        std::vector<Peak> peaks;
        bool numbered;  // zkMultNCC's outputs, or a single map
        bool absolute;
        std::vector<std::vector<int>> expected;  // row, col, template
    };
    const Case cases[] = {
        {"the lower template first, wherever it lies",
         {{10, 10, 0.8f, 2}, {40, 40, 0.8f, 1}, {25, 60, 0.8f, 3}}, true, false,
         {{40, 40, 1}, {10, 10, 2}, {25, 60, 3}}},
        {"one template: by row, then by column",
         {{30, 50, 0.7f, 0}, {30, 20, 0.7f, 0}, {10, 60, 0.7f, 0}}, true, false,
         {{10, 60, 0}, {30, 20, 0}, {30, 50, 0}}},
        {"overlapping equal scores across templates: the lower number stays",
         {{30, 30, 0.6f, 4}, {30, 32, 0.6f, 1}}, true, false,
         {{30, 32, 1}}},
        {"a higher score beats a lower template number",
         {{10, 10, 0.5f, 0}, {45, 45, 0.9f, 7}}, true, false,
         {{45, 45, 7}, {10, 10, 0}}},
        {"a single map: by row, then by column",
         {{50, 10, 0.7f, 0}, {12, 70, 0.7f, 0}, {12, 30, 0.7f, 0}}, false, false,
         {{12, 30, 0}, {12, 70, 0}, {50, 10, 0}}},
        {"a single map, overlapping equal scores: the upper one stays",
         {{30, 30, 0.6f, 0}, {29, 33, 0.6f, 0}}, false, false,
         {{29, 33, 0}}},
        {"a single map, overlapping equal scores in one row: the left one stays",
         {{20, 41, 0.6f, 0}, {20, 38, 0.6f, 0}}, false, false,
         {{20, 38, 0}}},
        {"equal moduli by position, whatever their signs",
         {{40, 40, -0.8f, 0}, {10, 70, 0.8f, 0}, {10, 20, -0.8f, 0}}, false, true,
         {{10, 20, 0}, {10, 70, 0}, {40, 40, 0}}},
        {"equal moduli across templates by the lower number, whatever their signs",
         {{40, 40, -0.8f, 1}, {10, 70, 0.8f, 2}, {42, 41, 0.8f, 3}}, true, true,
         {{40, 40, 1}, {10, 70, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMGSHT which;
        // Ranked by modulus, a ground of -1 would outrank every peak.
        const IMGFLT best = mapWith(60, 80, c.peaks, &which, c.absolute ? 0.0f : -1.0f);
        BUSCA_CASAMENTOS busca = testcommon::searchFor(9, 9, 10, c.absolute);
        busca.min_score = 0.1f;
        const std::vector<CASAMENTO> found = c.numbered ? zkCasamentos(best, which, busca) : zkCasamentos(best, busca);
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].row, c.expected[k][0]) << k;
            EXPECT_EQ(found[k].col, c.expected[k][1]) << k;
            EXPECT_EQ(found[k].templ, c.expected[k][2]) << k;
            // The score stays signed when the modulus ranks it.
            EXPECT_EQ(found[k].score, best(c.expected[k][0], c.expected[k][1])) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, TiedMatches, ::testing::Values(1, 2, 4, 16));

// A broad cone: 0.9 at (row, col), 0.01 less per cell of distance (the
// larger of rows and columns) out to `radius`.
std::vector<Peak> cone(int row, int col, int radius) {
    std::vector<Peak> cells;
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
            cells.push_back({row + i, col + j, 0.9f - 0.01f * static_cast<float>(std::max(std::abs(i), std::abs(j))), 0});
    return cells;
}

TEST(FindMatches, OnlyLocalMaximaInsideTheRegionSearchedWithANumberMatch) {
    // A 6 x 5 template: inside positions are rows 2 ... 56 and columns
    // 2 ... 67 of a 60 x 70 map (anchor (2, 2), Tr / 2 = 3 rows below).
    struct Case {
        const char* what;
        std::vector<Peak> peaks;
        bool border;
        std::vector<std::vector<int>> expected;
    };
    const Case cases[] = {
        {"the first and last inside rows and columns", {{2, 2, 0.9f, 0}, {56, 67, 0.8f, 0}}, false,
         {{2, 2}, {56, 67}}},
        {"one past them is the border band", {{1, 30, 0.9f, 0}, {57, 30, 0.9f, 0}, {30, 68, 0.9f, 0}, {30, 1, 0.9f, 0}},
         false, {}},
        {"the border band on request", {{0, 0, 0.9f, 0}, {59, 69, 0.8f, 0}}, true, {{0, 0}, {59, 69}}},
        {"a cell beside a higher one is no match", {{30, 30, 0.9f, 0}, {30, 31, 0.95f, 0}}, false, {{30, 31}}},
        {"nor the slope of a broad peak, beyond the overlap", cone(30, 30, 10), false, {{30, 30}}},
        {"a higher cell outside does not hide one inside", {{2, 30, 0.5f, 0}, {1, 30, 0.9f, 0}}, false,
         {{2, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IMGFLT map = mapWith(60, 70, c.peaks);
        BUSCA_CASAMENTOS busca = testcommon::searchFor(6, 5, 10);
        busca.min_score = 0;
        busca.border = c.border;
        const std::vector<CASAMENTO> found = zkCasamentos(map, busca);
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].row, c.expected[k][0]) << k;
            EXPECT_EQ(found[k].col, c.expected[k][1]) << k;
        }
    }
    // NaN and the infinities never match, nor stop a neighbour from matching;
    // min_score keeps scores equal to it.
    IMGFLT map = mapWith(40, 40, {{10, 10, 0.5f, 0}, {20, 20, 0.25f, 0}});
    map(10, 11) = kNaN;
    map(20, 21) = -INFINITY;
    map(30, 30) = INFINITY;
    map(30, 10) = kNaN;
    BUSCA_CASAMENTOS busca = testcommon::searchFor(3, 3, 10);
    busca.min_score = 0.25f;
    const std::vector<CASAMENTO> found = zkCasamentos(map, busca);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].row, 10);
    EXPECT_EQ(found[1].row, 20);
    EXPECT_EQ(found[1].score, 0.25f);
    IMGFLT undefined(20, 20);
    undefined.fill(kNaN);
    EXPECT_TRUE(zkCasamentos(undefined, testcommon::searchFor(3, 3)).empty());
}

TEST(FindMatches, ArgumentsItCannotUseAreReported) {
    const IMGFLT map = mapWith(30, 30, {{10, 10, 0.9f, 0}});
    struct Case {
        const char* what;
        BUSCA_CASAMENTOS busca;
    };
    std::vector<Case> cases;
    const auto with = [](auto change) {
        BUSCA_CASAMENTOS busca = testcommon::searchFor(5, 5);
        change(busca);
        return busca;
    };
    cases.push_back({"no template rows", with([](BUSCA_CASAMENTOS& b) { b.template_rows = 0; })});
    cases.push_back({"negative template columns", with([](BUSCA_CASAMENTOS& b) { b.template_cols = -3; })});
    cases.push_back({"no matches asked for", with([](BUSCA_CASAMENTOS& b) { b.top = 0; })});
    cases.push_back({"a NaN minimum score", with([](BUSCA_CASAMENTOS& b) { b.min_score = kNaN; })});
    cases.push_back({"a negative distance", with([](BUSCA_CASAMENTOS& b) { b.min_distance = -1; })});
    cases.push_back({"an endless distance", with([](BUSCA_CASAMENTOS& b) { b.min_distance = INFINITY; })});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordErros recording;
        EXPECT_TRUE(zkCasamentos(map, c.busca).empty());
        ASSERT_EQ(RecordErros::messages().size(), 1u);
        EXPECT_EQ(RecordErros::messages()[0], "Erro zkCasamentos: argumentos invalidos");
    }
    RecordErros recording;
    const IMGSHT small(29, 30);
    EXPECT_TRUE(zkCasamentos(map, small, testcommon::searchFor(5, 5)).empty());
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0], "Erro zkCasamentos: mapas de tamanhos diferentes");
    // A map smaller than the template has no inside position; an empty map
    // nothing at all.
    EXPECT_TRUE(zkCasamentos(map, testcommon::searchFor(31, 5)).empty());
    EXPECT_TRUE(zkCasamentos(IMGFLT(), testcommon::searchFor(3, 3)).empty());
    EXPECT_EQ(RecordErros::messages().size(), 1u);
}

TEST(FindMatches, ASearchPastTheMemoryLimitIsRefused) {
    const IMGFLT map = mapWith(400, 400, {{100, 100, 0.9f, 0}});
    const uint64_t need = zkMemoriaCasamentos(400, 400, 5, 5, 1000000);
    ASSERT_GT(need, uint64_t{1} << 20);
    zkDefineLimiteMemoria(need - 1);
    RecordErros recording;
    EXPECT_TRUE(zkCasamentos(map, testcommon::searchFor(5, 5, 1000000)).empty());
    zkDefineLimiteMemoria(0);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0].rfind("Erro zkCasamentos: memoria insuficiente: precisa de ", 0), 0u);
}

}  // namespace
