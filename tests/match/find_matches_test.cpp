// The matches of score maps (zkCasamentos): on scenes with templates pasted
// at known places, scored by zkNCC and zkMultNCC; the signs of absolute
// stack scores; and the same list at 1, 2 and 8 threads. The rules at their
// edges are tested on maps made by hand (match_rules_test.cpp).
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "common/match_search.h"
#include "match_support.h"
#include "ocelo/peaks.h"

namespace {

using matchtest::cutOut;
using matchtest::inverted;
using matchtest::randomGrey;
using matchtest::RecordErros;

void paste(IMGGRY& scene, const IMGGRY& patch, int top, int left) {
    for (int i = 0; i < patch.rows(); ++i)
        for (int j = 0; j < patch.cols(); ++j) scene(top + i, left + j) = patch(i, j);
}

// The patch with every `step`-th pixel inverted: a weaker copy.
IMGGRY spoilt(IMGGRY patch, int step) {
    for (int k = 0; k < patch.total(); k += step) patch.data()[k] = static_cast<uint8_t>(255 - patch.data()[k]);
    return patch;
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
        cases.push_back({"several templates", scene, {a, b, c}, testcommon::searchFor(15, 13, 3),
                         {{17, 26, 0, false}, {67, 106, 1, false}, {97, 36, 2, false}}});
    }
    {
        // One template three times: three exact copies, then nothing as good.
        IMGGRY scene = randomGrey(100, 120, 2);
        paste(scene, a, 5, 5);
        paste(scene, a, 50, 70);
        paste(scene, a, 80, 10);
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 10);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 10);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 3);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 1);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 1);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(15, 13, 2);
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
        BUSCA_CASAMENTOS busca = testcommon::searchFor(11, 9, 30);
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

TEST(FindMatches, FloatAndMaskedStackScoresGetTheSignOfTheirOwnTemplate) {
    // Grey values moved to 5e6 (exact in float), whose window sums a
    // direct sum of raw values would lose; and the exact masked form.
    IMGGRY scene = randomGrey(90, 100, 18);
    I3DGRY stack(3, 11, 9);
    for (int k = 0; k < 3; ++k) stack(k) = randomGrey(11, 9, 40 + k);
    paste(scene, inverted(stack(0)), 10, 10);
    paste(scene, stack(1), 50, 20);
    paste(scene, inverted(stack(2)), 60, 70);
    IMGFLT far_scene(scene.rows(), scene.cols());
    for (int p = 0; p < scene.total(); ++p) far_scene.data()[p] = 5e6f + scene.data()[p];
    I3DFLT far_stack(3, 11, 9);
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 11 * 9; ++p) far_stack(k).data()[p] = 5e6f + stack(k).data()[p];
    IMGGRY mask(11, 9);
    for (int p = 0; p < mask.total(); ++p) mask.data()[p] = p % 4 != 0;
    enum Form { Float, MaskedGrey, MaskedFloat };
    for (const Form form : {Float, MaskedGrey, MaskedFloat}) {
        SCOPED_TRACE(form);
        IMGFLT best;
        IMGSHT which;
        if (form == Float) zkMultNCC(far_scene, far_stack, best, which, true, false);
        if (form == MaskedGrey) zkMultNCCMascara(scene, stack, mask, best, which, true);
        if (form == MaskedFloat) zkMultNCCMascara(far_scene, far_stack, mask, best, which, true);
        BUSCA_CASAMENTOS busca = testcommon::searchFor(11, 9, 30);
        busca.absolute = true;
        busca.border = true;
        std::vector<CASAMENTO> found = zkCasamentos(best, which, busca);
        ASSERT_EQ(found.size(), 30u);
        if (form == Float) zkSinaisCasamentos(far_scene, far_stack, false, found);
        if (form == MaskedGrey) zkSinaisCasamentos(scene, stack, mask, found);
        if (form == MaskedFloat) zkSinaisCasamentos(far_scene, far_stack, mask, found);
        int negative = 0;
        for (const CASAMENTO& m : found) {
            const int row = static_cast<int>(m.row), col = static_cast<int>(m.col);
            const float own = form == Float        ? zkNCC(far_scene, far_stack(m.templ), false)(row, col)
                              : form == MaskedGrey ? zkNCCMascara(scene, stack(m.templ), mask)(row, col)
                                                   : zkNCCMascara(far_scene, far_stack(m.templ), mask)(row, col);
            EXPECT_EQ(m.score, own) << row << ", " << col;
            negative += m.score < 0;
        }
        EXPECT_GT(negative, 1);
    }
    RecordErros recording;
    std::vector<CASAMENTO> kept{{5, 5, 0.5f, 0}};
    zkSinaisCasamentos(scene, stack, IMGGRY(3, 3), kept);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0], "Erro zkSinaisCasamentos: mascara de tamanho diferente do modelo");
    EXPECT_EQ(kept[0].score, 0.5f);
}

TEST(FindMatches, TheSameListAtOneTwoAndEightThreads) {
    const IMGGRY scene = randomGrey(300, 400, 9);
    const IMGGRY templ = cutOut(scene, 100, 200, 21, 17);
    const IMGFLT scores = zkNCC(scene, templ, false);
    BUSCA_CASAMENTOS busca = testcommon::searchFor(21, 17, INT_MAX);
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

}  // namespace
