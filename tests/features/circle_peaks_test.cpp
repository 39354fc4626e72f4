// The circles of an image (zkCirculos): discs of known centres and radii,
// bright, dark or both; the whole list against a direct search of the
// accumulators (every cell sorted, then kept greedily by the rules); the
// same list at 1, 2 and 8 threads; and the arguments refused.
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/thread_count_param.h"
#include "features_support.h"

namespace {

using featurestest::RecordErros;

// Drawn images of discs are searched with zkCirculos, and the circles are judged in three ways.
// Known discs must be found within a small tolerance. Whole lists must equal, value for value,
// those of directCircles, which rebuilds the search from zkCanny and zkHouCir, at several thread
// counts. Unusable arguments must give an empty list and a set message, read through RecordErros.
// The searches start from searchOf, and a test then changes single fields for its case.
struct Disc {
    int row, col, radius;
    bool dark;
};

// Discs on a ground of 120 (bright ones 220, dark ones 20), their rims
// covered in proportion, lightly smoothed.
IMGGRY discs(int rows, int cols, const std::vector<Disc>& list) {
    IMGGRY image(rows, cols);
    image.fill(uint8_t{120});
    for (const Disc& d : list)
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                // The share of the pixel inside the disc, falling from 1 to 0 over one pixel
                // around the rim. For radius 14, a distance of 13.5 or less gives 1, 14 gives 0.5,
                // and 14.5 or more gives 0.
                const double cover = std::clamp(d.radius + 0.5 - std::hypot(i - d.row, j - d.col), 0.0, 1.0);
                const double value = d.dark ? 20 : 220;
                // Blends from the pixel's present value, so a later disc is painted over an
                // earlier one. Half covered on the ground of 120, a bright rim gives 120 + 100 *
                // 0.5 = 170 and a dark one 70.
                image(i, j) = static_cast<uint8_t>(std::lround(image(i, j) + (value - image(i, j)) * cover));
            }
    return zkConvGauss(image, 1.0);
}

// Fields not set here, such as step, spread, nested and the Canny thresholds, keep the defaults of
// BUSCA_CIRCULOS.
BUSCA_CIRCULOS searchOf(int rmin, int rmax, int top, POLARIDADE polarity = POLARIDADE::bright) {
    BUSCA_CIRCULOS busca;
    busca.rmin = rmin;
    busca.rmax = rmax;
    busca.top = top;
    busca.polarity = polarity;
    return busca;
}

// Row, column and radius may each be off by up to 2 pixels, but the polarity must match exactly.
bool finds(const std::vector<CIRCULO>& found, const Disc& d) {
    return std::any_of(found.begin(), found.end(), [&](const CIRCULO& c) {
        return std::abs(c.row - d.row) <= 2 && std::abs(c.col - d.col) <= 2 && std::abs(c.radius - d.radius) <= 2 &&
               c.dark == d.dark;
    });
}

TEST(CirclePeaks, DiscsOfKnownCentresAndRadii) {
    // The three lists share centres and radii, so a case differs from the next in polarity alone.
    const std::vector<Disc> bright{{40, 45, 14, false}, {70, 115, 21, false}};
    const std::vector<Disc> dark{{40, 45, 14, true}, {70, 115, 21, true}};
    const std::vector<Disc> mixed{{40, 45, 14, false}, {70, 115, 21, true}};
    struct Case {
        const char* what;
        std::vector<Disc> drawn;
        POLARIDADE polarity;
        std::vector<bool> found;  // for each disc drawn
    };
    const Case cases[] = {
        {"bright discs", bright, POLARIDADE::bright, {true, true}},
        {"dark discs are not bright ones", dark, POLARIDADE::bright, {false, false}},
        {"dark discs", dark, POLARIDADE::dark, {true, true}},
        {"both kinds, each told", mixed, POLARIDADE::both, {true, true}},
        {"of both kinds, bright only", mixed, POLARIDADE::bright, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The radius range 10 ... 25 holds both 14 and 21. With a top of 2, two expected discs
        // must be the two strongest circles, with no room for a stray one.
        const std::vector<CIRCULO> found = zkCirculos(discs(120, 160, c.drawn), searchOf(10, 25, 2, c.polarity));
        for (size_t k = 0; k < c.drawn.size(); ++k) EXPECT_EQ(finds(found, c.drawn[k]), c.found[k]) << k;
        for (size_t k = 1; k < found.size(); ++k) EXPECT_LE(found[k].votes, found[k - 1].votes);
    }
    // A coin with a brighter inner disc: the inner circle only with nested.
    IMGGRY coin(100, 100);
    for (int k = 0; k < coin.total(); ++k) {
        const double r = std::hypot(k / 100 - 50, k % 100 - 50);
        // Going outwards the grey falls at both rims, 250 to 150 at radius 13 and 150 to 30 at
        // radius 30, so both circles are bright ones and a single bright search can find them.
        coin.data()[k] = r <= 13 ? 250 : r <= 30 ? 150 : 30;
    }
    coin = zkConvGauss(coin, 1.0);
    for (bool nested : {false, true}) {
        BUSCA_CIRCULOS busca = searchOf(8, 35, 10);
        busca.nested = nested;
        const std::vector<CIRCULO> found = zkCirculos(coin, busca);
        EXPECT_TRUE(finds(found, {50, 50, 30, false})) << nested;
        EXPECT_EQ(finds(found, {50, 50, 13, false}), nested);
    }
    // min_votes ends the list; no circle without a vote.
    BUSCA_CIRCULOS busca = searchOf(10, 25, 50);
    // The top of 50 leaves room beyond the two discs, and the assertion below makes sure that a
    // third circle exists for min_votes to cut off.
    const std::vector<CIRCULO> all = zkCirculos(discs(120, 160, bright), busca);
    ASSERT_GE(all.size(), 3u);
    // The limit is inclusive: set to the second circle's own votes, it must keep that circle and
    // drop those after it.
    busca.min_votes = all[1].votes;
    const std::vector<CIRCULO> strong = zkCirculos(discs(120, 160, bright), busca);
    ASSERT_EQ(strong.size(), 2u);
    EXPECT_EQ(strong[1].votes, all[1].votes);
    IMGGRY flat(40, 40);
    flat.fill(uint8_t{7});
    EXPECT_TRUE(zkCirculos(flat, searchOf(5, 8, 5)).empty());
}

// The rules, straight: every cell with a vote and at least min_votes, bright
// planes before dark ones, sorted by votes (equal ones in plane, row,
// column order), kept unless near a stronger one kept or (unless nested)
// with its centre inside one.
std::vector<CIRCULO> directCircles(const IMGGRY& image, const BUSCA_CIRCULOS& b) {
    // One edge map, made from the image as given, serves both polarities; only the image passed to
    // zkHouCir is inverted for dark circles.
    const IMGBIN edges = zkCanny(image, b.canny_low, b.canny_high, b.aperture);
    std::vector<CIRCULO> cells;
    for (bool dark : {false, true}) {
        if ((dark && b.polarity == POLARIDADE::bright) || (!dark && b.polarity == POLARIDADE::dark)) continue;
        IMGGRY input = image;
        if (dark) {
            // Inverting makes a dark disc brighter than its ground: 20 becomes 235 and 120 becomes
            // 135, so the same vote for bright circles finds it.
            for (int k = 0; k < input.total(); ++k) input.data()[k] = static_cast<uint8_t>(255 - input.data()[k]);
        }
        I3DFLT votes;
        zkHouCir(input, edges, votes, b.aperture, b.rmin, b.rmax, b.step, b.spread);
        for (int k = 0; k < votes.planes(); ++k)
            for (int i = 0; i < votes.rows(); ++i)
                for (int j = 0; j < votes.cols(); ++j) {
                    const float v = votes(k)(i, j);
                    // The first test matters when min_votes is 0 or less, where cells without a
                    // vote would otherwise pass as circles.
                    if (v > 0 && v >= b.min_votes) {
                        // Turns cell indices back into pixels. With rmin 7 and step 2, plane 3,
                        // row 10, column 12 is a circle of radius 13 centred at (20, 24).
                        cells.push_back(CIRCULO{i * b.step, j * b.step, b.rmin + k * b.step, v, dark});
                    }
                }
    }
    // The sort must be stable: cells with equal votes keep the order they were pushed in, which
    // decides which of two ties is kept.
    std::stable_sort(cells.begin(), cells.end(), [](const CIRCULO& a, const CIRCULO& c) { return a.votes > c.votes; });
    // The nearness limit, counted in cells. With rmin 6 and step 1 it is 3; with rmin 7 and step 2
    // it is 3 / 2 = 1. The outer maximum holds it at 1 or more for large steps.
    const int reach = std::max(1, std::max(2, b.rmin / 2) / b.step);
    std::vector<CIRCULO> kept;
    for (const CIRCULO& c : cells) {
        if (static_cast<int>(kept.size()) == b.top) break;
        const bool dropped = std::any_of(kept.begin(), kept.end(), [&](const CIRCULO& k) {
            // All three differences must be within reach, so circles with one centre but distant
            // radii are not near. The divisions are exact, since positions and radii lie on the
            // step grid. Polarity is not compared: a bright circle can drop a dark one.
            const bool near = std::abs(k.radius - c.radius) / b.step <= reach && std::abs(k.row - c.row) / b.step <= reach &&
                              std::abs(k.col - c.col) / b.step <= reach;
            // The radius is that of the circle already kept, and a centre exactly on its rim
            // counts as inside.
            return near || (!b.nested && std::hypot(k.row - c.row, k.col - c.col) <= k.radius);
        });
        if (!dropped) kept.push_back(c);
    }
    return kept;
}

// Votes are compared for exact equality, without tolerance. The size assertion leaves this helper
// alone, not the calling test, and keeps the loop from indexing past the shorter list.
void expectSame(const std::vector<CIRCULO>& found, const std::vector<CIRCULO>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(found[k].row, expected[k].row);
        EXPECT_EQ(found[k].col, expected[k].col);
        EXPECT_EQ(found[k].radius, expected[k].radius);
        EXPECT_EQ(found[k].votes, expected[k].votes);
        EXPECT_EQ(found[k].dark, expected[k].dark);
    }
}

using CircleThreads = testcommon::ThreadCountParam;

// The fixture sets the thread count before the body runs, so the direct search also works at that
// count.
TEST_P(CircleThreads, TheListIsADirectSearchOfTheAccumulators) {
    const IMGGRY image =
        discs(90, 110, {{30, 30, 12, false}, {60, 75, 16, true}, {30, 80, 9, false}, {62, 28, 10, true}});
    struct Case {
        const char* what;
        BUSCA_CIRCULOS busca;
    };
    std::vector<Case> cases;
    cases.push_back({"bright", searchOf(6, 20, 12)});
    cases.push_back({"dark", searchOf(6, 20, 12, POLARIDADE::dark)});
    // The lambda is called on the spot, to set fields that searchOf has no parameter for.
    cases.push_back({"both, nested", [] {
                         BUSCA_CIRCULOS b = searchOf(6, 20, 40, POLARIDADE::both);
                         b.nested = true;
                         return b;
                     }()});
    cases.push_back({"both, step 2, spread 0", [] {
                         BUSCA_CIRCULOS b = searchOf(7, 19, 20, POLARIDADE::both);
                         b.step = 2;
                         b.spread = 0;
                         return b;
                     }()});
    // The large top leaves min_votes as the limit meant to end this list.
    cases.push_back({"min_votes", [] {
                         BUSCA_CIRCULOS b = searchOf(6, 20, 1000, POLARIDADE::both);
                         b.min_votes = 30;
                         return b;
                     }()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSame(zkCirculos(image, c.busca), directCircles(image, c.busca));
        // The edges given beforehand change nothing.
        expectSame(zkCirculos(image, zkCanny(image, c.busca.canny_low, c.busca.canny_high, c.busca.aperture), c.busca),
                   directCircles(image, c.busca));
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, CircleThreads, ::testing::Values(1, 2, 8));

TEST(CirclePeaks, ArgumentsItCannotUseAreReported) {
    const IMGGRY image = discs(60, 60, {{30, 30, 10, false}});
    struct Case {
        const char* what;
        BUSCA_CIRCULOS busca;
        const char* message;
    };
    // Starts from a usable search, radii 5 ... 15 and top 5, so that the one field changed is the
    // reason for the refusal; an rmax of 4, for instance, falls below the rmin of 5.
    const auto with = [](auto change) {
        BUSCA_CIRCULOS b = searchOf(5, 15, 5);
        change(b);
        return b;
    };
    const char* const invalid = "Erro zkCirculos: argumentos invalidos";
    const Case cases[] = {
        {"a radius of 0", with([](BUSCA_CIRCULOS& b) { b.rmin = 0; }), invalid},
        {"radii upside down", with([](BUSCA_CIRCULOS& b) { b.rmax = 4; }), invalid},
        {"a step of 0", with([](BUSCA_CIRCULOS& b) { b.step = 0; }), invalid},
        {"no circle asked for", with([](BUSCA_CIRCULOS& b) { b.top = 0; }), invalid},
        {"NaN votes", with([](BUSCA_CIRCULOS& b) { b.min_votes = std::numeric_limits<float>::quiet_NaN(); }), invalid},
        {"a NaN Canny threshold", with([](BUSCA_CIRCULOS& b) { b.canny_low = std::nan(""); }),
         "Erro zkCanny: limiar invalido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With this handler erro returns instead of throwing, so zkCirculos itself has to come
        // back with an empty list. A new scope per case also clears the messages of the case
        // before.
        RecordErros recording;
        EXPECT_TRUE(zkCirculos(image, c.busca).empty());
        ASSERT_FALSE(RecordErros::messages().empty());
        EXPECT_EQ(RecordErros::messages()[0], c.message);
    }
    RecordErros recording;
    // The edge map is 30 x 30 and the image 60 x 60; the report for this mismatch carries the name
    // of zkHouCir.
    EXPECT_TRUE(zkCirculos(image, IMGBIN(30, 30), searchOf(5, 15, 5)).empty());
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    EXPECT_EQ(RecordErros::messages()[0], "Erro zkHouCir: argumentos invalidos");
    // A search past the memory limit, refused before any accumulator.
    RecordErros::clear();
    // Half of what zkMemoriaCirculos computes for this same search, so the limit is too low
    // whatever the exact figure.
    zkDefineLimiteMemoria(zkMemoriaCirculos(60, 60, searchOf(5, 15, 5), 0) / 2);
    EXPECT_TRUE(zkCirculos(image, searchOf(5, 15, 5)).empty());
    // Reset before the assertion below, which returns at once on failure and would leave the limit
    // in place for later tests.
    zkDefineLimiteMemoria(0);
    ASSERT_EQ(RecordErros::messages().size(), 1u);
    // Compares the beginning of the message only, leaving the text after the colon open.
    EXPECT_EQ(RecordErros::messages()[0].rfind("Erro zkCirculos: memoria insuficiente: ", 0), 0u);
}

}  // namespace
