// zkHouCir end to end on a drawn disc, and its argument checks under both
// modes of erro.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "features/features_support.h"

namespace {

using namespace featurestest;

// The whole text of the refusal. One test compares it with what() of the thrown Erro, another with
// the single recorded message, so both depend on it character for character.
const char kInvalid[] = "Erro zkHouCir: argumentos invalidos";

TEST(HoughCircles, DrawnDiscPeaksAtItsCentreAndRadius) {
    struct Disc {
        int row, col, radius, step;
    };
    // Every radius lies at least 4 inside rmin ... rmax, so there are planes on both sides for the
    // far-radius check below. The step 2 disc has an even centre and a radius on the grid: 36 = 12
    // + 2 x 12, plane 12.
    const Disc discs[] = {{70, 90, 30, 1}, {64, 50, 21, 1}, {75, 75, 17, 1}, {60, 95, 40, 1}, {80, 100, 36, 2}};
    const int rmin = 12, rmax = 44;
    for (const Disc& d : discs) {
        SCOPED_TRACE(::testing::Message() << "radius " << d.radius << ", step " << d.step);
        // A bright disc on a dark ground, softened a little so that the
        // gradient directions along the outline are not quantised by the
        // staircase of the drawn pixels.
        cv::Mat drawn(150, 180, CV_8UC1, cv::Scalar(30));
        cv::circle(drawn, cv::Point(d.col, d.row), d.radius, cv::Scalar(220), cv::FILLED);
        cv::GaussianBlur(drawn, drawn, cv::Size(0, 0), 1.0);
        const IMGGRY image = greyFromMat(drawn);
        const IMGBIN edges = zkCanny(image, 50, 150, 3);
        int edge_pixels = 0;
        for (int i = 0; i < edges.rows(); ++i)
            for (int j = 0; j < edges.cols(); ++j) edge_pixels += edges.get(i, j);

        I3DFLT acc;
        zkHouCir(image, edges, acc, 3, rmin, rmax, d.step, 1);
        ASSERT_EQ(acc.planes(), (rmax - rmin) / d.step + 1);
        // Starting below zero makes even an all-zero accumulator yield valid indices. The strict
        // comparison keeps the first of equal cells, in plane, row, column order.
        float best = -1.0f;
        int bk = -1, bi = -1, bj = -1;
        for (int k = 0; k < acc.planes(); ++k)
            for (int i = 0; i < acc.rows(); ++i)
                for (int j = 0; j < acc.cols(); ++j)
                    if (acc(k)(i, j) > best) {
                        best = acc(k)(i, j);
                        bk = k;
                        bi = i;
                        bj = j;
                    }
        // Rows and columns of a plane are in units of the step: the disc at (80, 100) with step 2
        // must peak at cell (40, 50).
        EXPECT_EQ(bi, d.row / d.step);
        EXPECT_EQ(bj, d.col / d.step);
        // Canny keeps the edge pixel on one side or the other of the drawn
        // outline, so the best radius may be one pixel off.
        EXPECT_LE(std::abs(rmin + d.step * bk - d.radius), 1);
        // A vote weighs 2 and an edge pixel reaches a given cell of a plane at most once, so 2 x
        // edge_pixels is the ceiling for a cell. With 200 edge pixels the peak must hold at least
        // 100.
        EXPECT_GE(best, 0.25f * 2.0f * edge_pixels) << "a good part of the outline agrees";
        float far = 0.0f;
        for (int k = 0; k < acc.planes(); ++k) {
            // Skips the planes near the true radius, which share votes with the peak: for radius
            // 30 and step 1 these are 27 to 33, for radius 36 and step 2 they are 34, 36 and 38.
            if (std::abs(rmin + d.step * k - d.radius) < 4) continue;
            for (int i = 0; i < acc.rows(); ++i)
                for (int j = 0; j < acc.cols(); ++j) far = std::max(far, acc(k)(i, j));
        }
        EXPECT_LT(far, best / 2) << "radii 4 or more pixels off stand well below the peak";
    }
}

struct BadCall {
    const char* name;
    int image_rows, image_cols, mask_rows, mask_cols;
    int rmin, rmax, step;
};

// Each row keeps the remaining arguments usable, so a refusal can be traced to what its name says.
// With INT_MIN as rmin, rmax - rmin does not fit an int, so the range cannot be judged by that
// difference.
const BadCall kBadCalls[] = {
    {"radius 0", 20, 20, 20, 20, 0, 8, 1},
    {"negative radii, which voted on the dark side of each edge", 20, 20, 20, 20, -5, -1, 1},
    {"the lowest int as rmin", 20, 20, 20, 20, INT_MIN, 8, 3},
    {"step 0", 20, 20, 20, 20, 5, 8, 0},
    {"negative step", 20, 20, 20, 20, 5, 8, -2},
    {"rmax below rmin", 20, 20, 20, 20, 9, 8, 1},
    {"mask with fewer rows", 20, 20, 19, 20, 5, 8, 1},
    {"mask with fewer columns", 20, 20, 20, 19, 5, 8, 1},
    {"empty mask over an image", 20, 20, 0, 0, 5, 8, 1},
};

// A recognisable accumulator that a refused call must leave as it was.
I3DFLT marked() {
    // Three different dimensions and a different value in each cell, such as 123 at (1, 2, 3),
    // expose a resize, a clear or a single stray vote.
    I3DFLT acc(2, 3, 4);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) acc(k)(i, j) = static_cast<float>(100 * k + 10 * i + j);
    return acc;
}

void expectMarked(const I3DFLT& acc) {
    const I3DFLT expected = marked();
    // The sizes are asserted first because the loop below indexes planes 0 and 1. A failure leaves
    // only this helper, and the caller goes on to its next case.
    ASSERT_EQ(acc.planes(), 2);
    ASSERT_EQ(acc.rows(), 3);
    ASSERT_EQ(acc.cols(), 4);
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(samePixels(acc(k), expected(k)));
}

void call(const BadCall& c, I3DFLT& acc) {
    IMGBIN mask(c.mask_rows, c.mask_cols);
    // With every mask pixel set, a call that wrongly went ahead would have votes to cast and would
    // disturb the marked accumulator.
    mask.fill(true);
    zkHouCir(randomGrey(c.image_rows, c.image_cols, 2), mask, acc, 3, c.rmin, c.rmax, c.step, 1);
}

TEST(HoughCircles, InvalidArgumentsThrowErroByDefault) {
    ThrowErros throwing;
    for (const BadCall& c : kBadCalls) {
        SCOPED_TRACE(c.name);
        I3DFLT acc = marked();
        try {
            call(c, acc);
            // Reached only when the call returns. The failure is not fatal, so the accumulator is
            // still compared afterwards.
            ADD_FAILURE() << "no Erro thrown";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), kInvalid);
            EXPECT_EQ(e.detail(), "");
        }
        expectMarked(acc);
    }
}

TEST(HoughCircles, InvalidArgumentsReportOnceAndReturnUnderAReturningHandler) {
    for (const BadCall& c : kBadCalls) {
        SCOPED_TRACE(c.name);
        I3DFLT acc = marked();
        {
            // The recorder lives only in this block, one per case. Comparing with a one-element
            // list fails on a second report as well as on none.
            RecordErros recording;
            call(c, acc);
            EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{kInvalid});
        }
        expectMarked(acc);
    }
    // The default handler is back: a refused call throws again.
    I3DFLT acc;
    EXPECT_THROW(call(kBadCalls[0], acc), Erro);
}

TEST(HoughCircles, LargerMaskAndSmallestRangeAreAccepted) {
    RecordErros recording;
    IMGBIN mask(25, 30);
    I3DFLT acc;
    // The planes take their 20 x 20 size from the image, not from the 25 x 30 mask, and rmin =
    // rmax = 8 gives (8 - 8) / 1 + 1 = 1 plane.
    zkHouCir(randomGrey(20, 20, 3), mask, acc, 3, 8, 8, 1, 0);
    EXPECT_TRUE(RecordErros::messages().empty());
    EXPECT_EQ(acc.planes(), 1);
    EXPECT_EQ(acc.rows(), 20);
    EXPECT_EQ(acc.cols(), 20);
}

}  // namespace
