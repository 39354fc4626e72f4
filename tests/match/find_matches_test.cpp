// The matches of score maps (zkCasamentos): on scenes with templates pasted
// at known places, scored by zkNCC and zkMultNCC; on maps made by hand for
// the rules at their edges (the half-area overlap, ties, the region
// searched, NaN); the signs of absolute stack scores; the same list at 1, 2
// and 8 threads; and the arguments refused.
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "match_support.h"
#include "ocelo/memory.h"
#include "ocelo/peaks.h"

namespace {

using matchtest::cutOut;
using matchtest::inverted;
using matchtest::randomGrey;
using matchtest::RecordErros;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void paste(IMGGRY& scene, const IMGGRY& patch, int top, int left) {
    for (int i = 0; i < patch.rows(); ++i)
        for (int j = 0; j < patch.cols(); ++j) scene(top + i, left + j) = patch(i, j);
}

// The patch with every `step`-th pixel inverted: a weaker copy.
IMGGRY spoilt(IMGGRY patch, int step) {
    for (int k = 0; k < patch.total(); k += step) patch.data()[k] = static_cast<uint8_t>(255 - patch.data()[k]);
    return patch;
}

BUSCA_CASAMENTOS searchFor(int rows, int cols, int top = 5) {
    BUSCA_CASAMENTOS busca;
    busca.template_rows = rows;
    busca.template_cols = cols;
    busca.top = top;
    return busca;
}

// What a match should be: where, which template and the sign of its score.
struct Expected {
    int row, col, templ;
    bool negative;
};

// The scene's matches through the library, as the command and the module
// reach them: one template by zkNCC, a stack by zkMultNCC, the signs of
// absolute stack scores by zkSinaisCasamentos.
std::vector<CASAMENTO> matchesOf(const IMGGRY& scene, const std::vector<IMGGRY>& templates,
                                 const BUSCA_CASAMENTOS& busca) {
    if (templates.size() == 1) return zkCasamentos(zkNCC(scene, templates[0], false), busca);
    I3DGRY stack(static_cast<int>(templates.size()), templates[0].rows(), templates[0].cols());
    for (size_t k = 0; k < templates.size(); ++k) stack(static_cast<int>(k)) = templates[k];
    IMGFLT best;
    IMGSHT which;
    zkMultNCC(scene, stack, best, which, busca.absolute, false);
    std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
    if (busca.absolute) zkSinaisCasamentos(scene, stack, false, found);
    return found;
}

struct SceneCase {
    const char* what;
    IMGGRY scene;
    std::vector<IMGGRY> templates;
    BUSCA_CASAMENTOS busca;
    std::vector<Expected> expected;  // in order
};

std::vector<SceneCase> sceneCases() {
    std::vector<SceneCase> cases;
    const IMGGRY a = randomGrey(15, 13, 21), b = randomGrey(15, 13, 22), c = randomGrey(15, 13, 23);
    {
        // Three templates, each pasted once: each found with its number.
        IMGGRY scene = randomGrey(120, 150, 1);
        paste(scene, a, 10, 20);
        paste(scene, b, 60, 100);
        paste(scene, c, 90, 30);
        cases.push_back({"several templates", scene, {a, b, c}, searchFor(15, 13, 3),
                         {{17, 26, 0, false}, {67, 106, 1, false}, {97, 36, 2, false}}});
    }
    {
        // One template three times: three exact copies, then nothing as good.
        IMGGRY scene = randomGrey(100, 120, 2);
        paste(scene, a, 5, 5);
        paste(scene, a, 50, 70);
        paste(scene, a, 80, 10);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 10);
        busca.min_score = 0.99f;
        cases.push_back({"a template repeated in the scene", scene, {a}, busca,
                         {{12, 11, 0, false}, {57, 76, 0, false}, {87, 16, 0, false}}});
    }
    {
        // The stack holds one template cut twice, one pixel apart (the
        // second a little spoilt): the second's match, one pixel from the
        // first's, is dropped across the templates.
        IMGGRY scene = randomGrey(90, 110, 3);
        const IMGGRY left = cutOut(scene, 40, 50, 15, 13), right = spoilt(cutOut(scene, 40, 51, 15, 13), 20);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 10);
        busca.min_score = 0.99f;
        cases.push_back({"a repeated template in the stack", scene, {left, right}, busca, {{47, 56, 0, false}}});
    }
    {
        // Inverted copies of the second and third templates: the modulus
        // ranks them with the upright one, each score keeping its sign.
        IMGGRY scene = randomGrey(120, 150, 4);
        paste(scene, a, 10, 20);
        paste(scene, inverted(b), 60, 100);
        paste(scene, inverted(c), 90, 30);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 3);
        busca.absolute = true;
        cases.push_back({"inverted templates, ranked by modulus", scene, {a, b, c}, busca,
                         {{17, 26, 0, false}, {67, 106, 1, true}, {97, 36, 2, true}}});
        busca.absolute = false;
        busca.min_score = 0.99f;
        cases.push_back({"inverted templates, signed ranking", scene, {a, b, c}, busca, {{17, 26, 0, false}}});
    }
    {
        // One template inverted: its map's own signed score comes back.
        IMGGRY scene = randomGrey(80, 90, 5);
        paste(scene, inverted(a), 30, 40);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 1);
        busca.absolute = true;
        cases.push_back({"one inverted template", scene, {a}, busca, {{37, 46, 0, true}}});
    }
    {
        // A template whose top 5 rows are black, its other rows at the
        // scene's top: against the zeros outside the image it scores 1 with
        // its anchor on row 2, in the border band (inside starts at row 7);
        // inside, the best is a weaker copy pasted lower down.
        IMGGRY templ = randomGrey(15, 13, 24);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 13; ++j) templ(i, j) = 0;
        IMGGRY scene = randomGrey(70, 90, 6);
        for (int i = 5; i < 15; ++i)
            for (int j = 0; j < 13; ++j) scene(i - 5, 40 + j) = templ(i, j);
        IMGGRY weaker = templ;
        for (int j = 0; j < 13; j += 2) weaker(7, j) = static_cast<uint8_t>(255 - weaker(7, j));
        paste(scene, weaker, 40, 10);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 1);
        cases.push_back({"the border band left out", scene, {templ}, busca, {{47, 16, 0, false}}});
        busca.border = true;
        cases.push_back({"the border band searched", scene, {templ}, busca, {{2, 46, 0, false}}});
    }
    {
        // Four copies, each weaker than the one before (every 20th, 8th and
        // 5th pixel inverted), the second 20 pixels from the first; top,
        // min_score and min_distance end or thin the list.
        IMGGRY scene = randomGrey(150, 150, 7);
        paste(scene, a, 10, 10);
        paste(scene, spoilt(a, 20), 10, 30);
        paste(scene, spoilt(a, 8), 100, 100);
        paste(scene, spoilt(a, 5), 60, 110);
        BUSCA_CASAMENTOS busca = searchFor(15, 13, 2);
        cases.push_back({"top", scene, {a}, busca, {{17, 16, 0, false}, {17, 36, 0, false}}});
        busca.top = 10;
        busca.min_score = 0.8f;
        cases.push_back({"min_score", scene, {a}, busca, {{17, 16, 0, false}, {17, 36, 0, false}}});
        busca.min_score = 0.65f;
        cases.push_back({"a lower min_score", scene, {a}, busca,
                         {{17, 16, 0, false}, {17, 36, 0, false}, {107, 106, 0, false}}});
        busca.min_score = 0.5f;
        busca.min_distance = 25;
        cases.push_back({"min_distance", scene, {a}, busca,
                         {{17, 16, 0, false}, {107, 106, 0, false}, {67, 116, 0, false}}});
    }
    return cases;
}

// Matches whose scores lie within float rounding of each other (exact
// copies) may come in either order: they are compared in position order.
std::vector<Expected> inOrder(const std::vector<CASAMENTO>& found, bool absolute) {
    std::vector<Expected> list;
    for (const CASAMENTO& m : found) {
        list.push_back(Expected{static_cast<int>(m.row), static_cast<int>(m.col), m.templ, m.score < 0});
    }
    const auto rank = [&](size_t k) { return absolute ? std::fabs(found[k].score) : found[k].score; };
    for (size_t k = 0; k < list.size(); ++k)
        for (size_t m = k + 1; m < list.size() && rank(k) - rank(m) < 1e-5f; ++m) {
            if (std::tie(list[m].row, list[m].col) < std::tie(list[k].row, list[k].col)) std::swap(list[k], list[m]);
        }
    return list;
}

TEST(FindMatches, ScenesWithKnownPlacements) {
    for (const SceneCase& c : sceneCases()) {
        SCOPED_TRACE(c.what);
        const std::vector<CASAMENTO> found = matchesOf(c.scene, c.templates, c.busca);
        for (size_t k = 1; k < found.size(); ++k) {
            const auto rank = [&](float s) { return c.busca.absolute ? std::fabs(s) : s; };
            EXPECT_LE(rank(found[k].score), rank(found[k - 1].score)) << "best first at " << k;
        }
        const std::vector<Expected> got = inOrder(found, c.busca.absolute);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k].row, c.expected[k].row);
            EXPECT_EQ(got[k].col, c.expected[k].col);
            EXPECT_EQ(got[k].templ, c.expected[k].templ);
            EXPECT_EQ(got[k].negative, c.expected[k].negative) << found[k].score;
        }
    }
}

// A map of -1 with the given peaks; template numbers where asked.
struct Peak {
    int row, col;
    float value;
    int templ;
};

IMGFLT mapWith(int rows, int cols, const std::vector<Peak>& peaks, IMGSHT* which = nullptr) {
    IMGFLT map(rows, cols);
    map.fill(-1.0f);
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
        BUSCA_CASAMENTOS busca = searchFor(10, 8, 5);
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

TEST(FindMatches, TiesGoByTemplateNumberThenRowThenColumn) {
    struct Case {
        const char* what;
        std::vector<Peak> peaks;
        std::vector<std::vector<int>> expected;  // row, col, template
    };
    const Case cases[] = {
        {"the lower template first, wherever it lies",
         {{10, 10, 0.8f, 2}, {40, 40, 0.8f, 1}, {25, 60, 0.8f, 3}},
         {{40, 40, 1}, {10, 10, 2}, {25, 60, 3}}},
        {"one template: by row, then by column",
         {{30, 50, 0.7f, 0}, {30, 20, 0.7f, 0}, {10, 60, 0.7f, 0}},
         {{10, 60, 0}, {30, 20, 0}, {30, 50, 0}}},
        {"overlapping equal scores across templates: the lower number stays",
         {{30, 30, 0.6f, 4}, {30, 32, 0.6f, 1}},
         {{30, 32, 1}}},
        {"a higher score beats a lower template number",
         {{10, 10, 0.5f, 0}, {45, 45, 0.9f, 7}},
         {{45, 45, 7}, {10, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMGSHT which;
        const IMGFLT best = mapWith(60, 80, c.peaks, &which);
        BUSCA_CASAMENTOS busca = searchFor(9, 9, 10);
        busca.min_score = 0;
        const std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
        ASSERT_EQ(found.size(), c.expected.size());
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].row, c.expected[k][0]) << k;
            EXPECT_EQ(found[k].col, c.expected[k][1]) << k;
            EXPECT_EQ(found[k].templ, c.expected[k][2]) << k;
        }
    }
}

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
        BUSCA_CASAMENTOS busca = searchFor(6, 5, 10);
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
    BUSCA_CASAMENTOS busca = searchFor(3, 3, 10);
    busca.min_score = 0.25f;
    const std::vector<CASAMENTO> found = zkCasamentos(map, busca);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].row, 10);
    EXPECT_EQ(found[1].row, 20);
    EXPECT_EQ(found[1].score, 0.25f);
    IMGFLT undefined(20, 20);
    undefined.fill(kNaN);
    EXPECT_TRUE(zkCasamentos(undefined, searchFor(3, 3)).empty());
}

TEST(FindMatches, AbsoluteStackScoresGetTheSignOfTheirOwnTemplate) {
    // Against zkNCC's own score at each match, plain and masked.
    IMGGRY scene = randomGrey(90, 100, 8);
    I3DGRY stack(3, 11, 9);
    for (int k = 0; k < 3; ++k) stack(k) = randomGrey(11, 9, 30 + k);
    for (int i = 0; i < 11; ++i) stack(2)(i, 4) = 0;  // a column the mask leaves out
    paste(scene, inverted(stack(0)), 10, 10);
    paste(scene, stack(1), 50, 20);
    paste(scene, inverted(stack(2)), 60, 70);
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "plain");
        IMGFLT best;
        IMGSHT which;
        zkMultNCC(scene, stack, best, which, true, mask);
        BUSCA_CASAMENTOS busca = searchFor(11, 9, 30);
        busca.absolute = true;
        busca.border = true;
        busca.subpixel = true;
        std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
        ASSERT_EQ(found.size(), 30u);
        zkSinaisCasamentos(scene, stack, mask, found);
        int negative = 0;
        for (const CASAMENTO& m : found) {
            const int row = static_cast<int>(std::lround(m.row)), col = static_cast<int>(std::lround(m.col));
            const float own = zkNCC(scene, stack(m.templ), mask)(row, col);
            EXPECT_EQ(m.score < 0, own < 0) << row << ", " << col << ": " << own;
            EXPECT_NEAR(m.score, own, 1e-6);
            negative += m.score < 0;
        }
        EXPECT_GT(negative, 1);
    }
    RecordErros recording;
    std::vector<CASAMENTO> stray{{5, 5, 0.5f, 3}};
    zkSinaisCasamentos(scene, stack, false, stray);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0], "Erro zkSinaisCasamentos: modelo inexistente");
    EXPECT_EQ(stray[0].score, 0.5f);
}

TEST(FindMatches, TheSameListAtOneTwoAndEightThreads) {
    const IMGGRY scene = randomGrey(300, 400, 9);
    const IMGGRY templ = cutOut(scene, 100, 200, 21, 17);
    const IMGFLT scores = zkNCC(scene, templ, false);
    BUSCA_CASAMENTOS busca = searchFor(21, 17, INT_MAX);
    busca.subpixel = true;
    busca.absolute = true;
    const int previous = cv::getNumThreads();
    std::vector<std::vector<CASAMENTO>> lists;
    for (int threads : {1, 2, 8}) {
        cv::setNumThreads(threads);
        lists.push_back(zkCasamentos(scores, busca));
    }
    cv::setNumThreads(previous);
    ASSERT_GT(lists[0].size(), 100u);
    for (size_t t = 1; t < lists.size(); ++t) {
        ASSERT_EQ(lists[t].size(), lists[0].size());
        for (size_t k = 0; k < lists[0].size(); ++k) {
            EXPECT_EQ(lists[t][k].row, lists[0][k].row) << k;
            EXPECT_EQ(lists[t][k].col, lists[0][k].col) << k;
            EXPECT_EQ(lists[t][k].score, lists[0][k].score) << k;
        }
    }
}

TEST(FindMatches, ArgumentsItCannotUseAreReported) {
    const IMGFLT map = mapWith(30, 30, {{10, 10, 0.9f, 0}});
    struct Case {
        const char* what;
        BUSCA_CASAMENTOS busca;
    };
    std::vector<Case> cases;
    const auto with = [](auto change) {
        BUSCA_CASAMENTOS busca = searchFor(5, 5);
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
    EXPECT_TRUE(zkCasamentos(map, small, searchFor(5, 5)).empty());
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0], "Erro zkCasamentos: mapas de tamanhos diferentes");
    // A map smaller than the template has no inside position; an empty map
    // nothing at all.
    EXPECT_TRUE(zkCasamentos(map, searchFor(31, 5)).empty());
    EXPECT_TRUE(zkCasamentos(IMGFLT(), searchFor(3, 3)).empty());
    EXPECT_EQ(RecordErros::messages().size(), 1u);
}

TEST(FindMatches, ASearchPastTheMemoryLimitIsRefused) {
    const IMGFLT map = mapWith(400, 400, {{100, 100, 0.9f, 0}});
    const uint64_t need = zkMemoriaCasamentos(400, 400, 5, 5, 1000000);
    ASSERT_GT(need, uint64_t{1} << 20);
    zkDefineLimiteMemoria(need - 1);
    RecordErros recording;
    EXPECT_TRUE(zkCasamentos(map, searchFor(5, 5, 1000000)).empty());
    zkDefineLimiteMemoria(0);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0].rfind("Erro zkCasamentos: memoria insuficiente: precisa de ", 0), 0u);
}

}  // namespace
