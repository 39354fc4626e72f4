// LK::EliminaOutliers and LK::outlier: which points enter the lists, the
// median motions, the removal of outlying motions with the lists kept
// parallel, and the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ocelo/track.h"

namespace {

// One point as a tracking step would leave it: (x0, y0) before and (x1, y1) after the motion. The
// defaults mean tracked and without error, so a test sets only the field it is about.
struct Point {
    float x0, y0, x1, y1;
    char status = 1;
    float err = 0.0f;
};

// A small tracker holding `points` as if a tracking step had found them.
class Tracker {
public:
    // The arrays are written by plain index, so points must not hold more entries than capacity.
    explicit Tracker(const std::vector<Point>& points, int capacity = 16) : lk(6, 8, capacity, 0) {
        for (size_t i = 0; i < points.size(); ++i) {
            lk.pts0[i] = cvPoint2D32f(points[i].x0, points[i].y0);
            lk.pts1[i] = cvPoint2D32f(points[i].x1, points[i].y1);
            lk.status[i] = points[i].status;
            lk.trackerr[i] = points[i].err;
        }
        lk.npts = static_cast<int>(points.size());
        // Medians that no motion in these tests can produce. A test can thus tell medians that
        // were left alone from medians that were computed again.
        lk.mdx = -77.0;
        lk.mdy = -88.0;
    }
    LK lk;
};

// A point at (x, y) that moves by (dx, dy).
Point moving(float x, float y, float dx, float dy) { return {x, y, x + dx, y + dy}; }

TEST(Outlier, IsStrictlyBeyondTheLimit) {
    // A motion (dx, dy), the medians it is held against, and the relative and absolute limits. In
    // each row one of the two limits is zero, so each kind is tested on its own. For example 1.6
    // lies 0.6 from the median 1.0, beyond 0.5, while 1.5 lies exactly 0.5 away and stays.
    struct Case {
        float dx, dy;
        double mdx, mdy, rel, abs;
        bool outlier;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.5f, 0.0f, 1.0, 0.0, 0.0, 0.5, false},  // exactly at the limit
        {1.6f, 0.0f, 1.0, 0.0, 0.0, 0.5, true},
        {0.5f, 0.0f, 1.0, 0.0, 0.0, 0.5, false},
        {0.4f, 0.0f, 1.0, 0.0, 0.0, 0.5, true},
        {0.0f, 3.0f, 0.0, 1.0, 0.0, 2.0, false},  // y at the limit
        {0.0f, 3.5f, 0.0, 1.0, 0.0, 2.0, true},
        {6.0f, 0.0f, 4.0, 0.0, 0.5, 0.0, false},  // relative: 0.5 * |4| = 2
        {6.5f, 0.0f, 4.0, 0.0, 0.5, 0.0, true},
        {-6.5f, 0.0f, -4.0, 0.0, 0.5, 0.0, true},  // |mdx| for negative medians
        {-6.0f, 0.0f, -4.0, 0.0, 0.5, 0.0, false},
        {100.0f, 0.0f, nan, 0.0, 0.0, 1.0, false},  // NaN compares false
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0, 0.0, 0.0, 1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LK::outlier(c.dx, c.dy, c.mdx, c.mdy, c.rel, c.abs), c.outlier)
            << "(" << c.dx << ", " << c.dy << ") against (" << c.mdx << ", " << c.mdy << ")";
    }
}

TEST(EliminaOutliers, TooFewPointsEmptyTheListsAndKeepTheMedians) {
    Tracker t({moving(1, 1, 5, 0), moving(2, 2, 5, 0), moving(3, 3, 5, 0)});
    // Stale entries from an imagined earlier call. Without them, lists that were emptied would
    // look the same as lists that were never touched.
    t.lk.px = {1};
    t.lk.py = {1};
    t.lk.dx = {1.0f};
    t.lk.dy = {1.0f};
    // All three points pass the filters (error 0 against 10, moved 5 against 0), so only the
    // minimum of 5 can empty the lists.
    t.lk.EliminaOutliers(5, 10.0, 0, 0.0, 100.0);
    EXPECT_TRUE(t.lk.px.empty() && t.lk.py.empty() && t.lk.dx.empty() && t.lk.dy.empty());
    EXPECT_EQ(t.lk.mdx, -77.0);
    EXPECT_EQ(t.lk.mdy, -88.0);
}

TEST(EliminaOutliers, StatusAndErrorFilterThePoints) {
    Point untracked = moving(1, 1, 5, 0);
    untracked.status = 0;
    Point too_uncertain = moving(2, 2, 6, 0);
    too_uncertain.err = 2.5f;
    Point at_limit = moving(3, 3, 7, 0);
    at_limit.err = 2.0f;
    // Both err > limit and err <= limit are false for NaN. The point is expected to stay, so the
    // filter has to drop on "greater than" and must not be turned round into keeping on "at most".
    Point nan_error = moving(4, 4, 8, 0);
    nan_error.err = std::numeric_limits<float>::quiet_NaN();
    Point other_status = moving(5, 5, 9, 0);
    other_status.status = static_cast<char>(-3);  // any byte but 0 means tracked
    Tracker t({untracked, too_uncertain, at_limit, nan_error, other_status});
    t.lk.EliminaOutliers(0, 2.0, 0, 0.0, 100.0);
    // Each x equals the number of its point, so the list names the survivors: the zero status and
    // the error 2.5 are gone, and the error exactly at the limit 2.0 is kept.
    EXPECT_EQ(t.lk.px, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(t.lk.dx, (std::vector<float>{7, 8, 9}));
}

TEST(EliminaOutliers, OnlyPointsThatMovedMoreThanMindistCityBlockStay) {
    Tracker t({
        {10.4f, 20.0f, 11.4f, 20.0f},  // rounds to 10 -> 11: moved 1
        {10.0f, 20.0f, 11.0f, 21.0f},  // moved 1 + 1 = 2
        {10.5f, 20.0f, 11.5f, 20.0f},  // halves to even: 10 -> 12, moved 2
        {11.5f, 20.0f, 12.5f, 20.0f},  // 12 -> 12: moved 0
        {-2.5f, 3.0f, -0.5f, 3.0f},    // -2 -> -0: moved 2, kept at x = -2
        {5.0f, 5.0f, 5.0f, 5.0f},      // still
    });
    t.lk.EliminaOutliers(0, 1.0, 1, 0.0, 100.0);
    // The distance is taken between rounded positions and has to exceed 1, so the second, third
    // and fifth points stay. The lists hold the rounded start position: 10.5 becomes 10 and -2.5
    // becomes -2.
    EXPECT_EQ(t.lk.px, (std::vector<int>{10, 10, -2}));
    EXPECT_EQ(t.lk.py, (std::vector<int>{20, 20, 3}));
    EXPECT_EQ(t.lk.dx, (std::vector<float>{1.0f, 1.0f, 2.0f}));  // unrounded motions
    EXPECT_EQ(t.lk.dy, (std::vector<float>{1.0f, 0.0f, 0.0f}));
}

TEST(EliminaOutliers, RemovesOutlyingMotionsKeepingTheListsParallel) {
    Tracker t({moving(1, 11, 1, 0), moving(2, 12, 1, 0), moving(3, 13, 10, 0), moving(4, 14, 1, 0),
               moving(5, 15, 1, 0)});
    // The x motions sort to 1, 1, 1, 1, 10, so the median is 1. The motion of 10 lies 9 away,
    // beyond the limit of 2, and its entry has to leave all four lists.
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 2.0);
    EXPECT_EQ(t.lk.mdx, 1.0);
    EXPECT_EQ(t.lk.mdy, 0.0);
    EXPECT_EQ(t.lk.px, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(t.lk.py, (std::vector<int>{11, 12, 14, 15}));
    EXPECT_EQ(t.lk.dx, (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(t.lk.dy, (std::vector<float>{0, 0, 0, 0}));
}

TEST(EliminaOutliers, AdjacentOutliersAreAllRemoved) {
    // Removing an entry brings the next one to the same index, which is
    // tested too.
    Tracker t({moving(1, 0, 9, 0), moving(2, 0, 9, 1), moving(3, 0, 1, 1), moving(4, 0, -9, 1), moving(5, 0, -9, 1),
               moving(6, 0, 1, 1), moving(7, 0, 1, 1)});
    // The x motions sort to -9, -9, 1, 1, 1, 9, 9 with 1 in the middle, so the outliers lie 8 or
    // 10 away. The y motion 0 of the first point is exactly 1 from its median and would not remove
    // it alone.
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 1.0);
    EXPECT_EQ(t.lk.mdx, 1.0);
    EXPECT_EQ(t.lk.mdy, 1.0);
    EXPECT_EQ(t.lk.px, (std::vector<int>{3, 6, 7}));
    EXPECT_EQ(t.lk.dy, (std::vector<float>{1, 1, 1}));
}

TEST(EliminaOutliers, MediansAreTheLowerMiddleMotionsAndLeaveTheOrder) {
    Tracker t({moving(0, 0, 4, -1), moving(1, 0, 1, -3), moving(2, 0, 3, -2), moving(3, 0, 2, -4)});
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 100.0);
    // Sorted, the x motions are 1, 2, 3, 4 and the y motions -4, -3, -2, -1. With an even count
    // the second is taken, not the mean of the middle two.
    EXPECT_EQ(t.lk.mdx, 2.0);
    EXPECT_EQ(t.lk.mdy, -3.0);
    // The lists stay in point order, so finding a median must not leave dx or dy rearranged, or
    // they would no longer match px and py.
    EXPECT_EQ(t.lk.dx, (std::vector<float>{4, 1, 3, 2}));
    EXPECT_EQ(t.lk.dy, (std::vector<float>{-1, -3, -2, -4}));
    EXPECT_EQ(t.lk.px, (std::vector<int>{0, 1, 2, 3}));
}

TEST(EliminaOutliers, TooFewLeftEmptiesTheListsButKeepsTheNewMedians) {
    Tracker t({moving(1, 0, 1, 0), moving(2, 0, 1, 0), moving(3, 0, 1, 0), moving(4, 0, 10, 0)});
    // Four points meet the minimum at first, so the medians are computed. Removing the motion of
    // 10 then leaves three, one short of 4.
    t.lk.EliminaOutliers(4, 1.0, 0, 0.0, 2.0);
    EXPECT_TRUE(t.lk.px.empty() && t.lk.py.empty() && t.lk.dx.empty() && t.lk.dy.empty());
    EXPECT_EQ(t.lk.mdx, 1.0);
    EXPECT_EQ(t.lk.mdy, 0.0);

    // Exactly minimum left: kept.
    t.lk.EliminaOutliers(3, 1.0, 0, 0.0, 2.0);
    // The call before had emptied the lists, so these entries were built afresh from the tracking
    // arrays.
    EXPECT_EQ(t.lk.px, (std::vector<int>{1, 2, 3}));
}

TEST(EliminaOutliers, NoPointKeptGivesZeroMedians) {
    Tracker t({moving(1, 1, 0, 0), moving(2, 2, 0, 0)});
    // Neither point moved more than 0, and none left is not too few for a minimum of 0. The
    // medians are therefore set to zero instead of keeping their earlier values.
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 1.0);
    EXPECT_TRUE(t.lk.px.empty());
    EXPECT_EQ(t.lk.mdx, 0.0);
    EXPECT_EQ(t.lk.mdy, 0.0);
}

TEST(EliminaOutliers, ReadsNoMoreThanMaxptsPoints) {
    Tracker t({moving(1, 0, 2, 0), moving(2, 0, 2, 0), moving(3, 0, 2, 0)}, 3);
    t.lk.npts = 1000;  // beyond the arrays: only the 3 points are read
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 1.0);
    EXPECT_EQ(t.lk.px, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t.lk.mdx, 2.0);
}

TEST(EliminaOutliers, RunsAgainAfterEachTrackingStep) {
    Tracker t({moving(1, 0, 2, 0), moving(2, 0, 2, 0)});
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 1.0);
    EXPECT_EQ(t.lk.px.size(), 2u);
    // With npts at 1 the second point of the earlier step must not show up again, though its data
    // is still in the arrays.
    t.lk.npts = 1;
    // The start is still (1, 0), so the new motion is (3, 3).
    t.lk.pts1[0] = cvPoint2D32f(4.0f, 3.0f);
    t.lk.EliminaOutliers(0, 1.0, 0, 0.0, 1.0);
    EXPECT_EQ(t.lk.px, (std::vector<int>{1}));
    EXPECT_EQ(t.lk.dx, (std::vector<float>{3.0f}));
    EXPECT_EQ(t.lk.dy, (std::vector<float>{3.0f}));
}

}  // namespace
