// mediana: the lower middle value, against std::nth_element on random lists
// with repeats, and the partial order it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ocelo/track.h"

namespace {

// Tests mediana on hand-made lists, including an empty one that yields 0, and on random lists
// checked against the standard library. Since mediana reorders the vector it is given, each test
// passes a copy or a list of its own, then inspects both the returned value and the order left
// behind.
TEST(Mediana, SmallListsByHand) {
    struct Case {
        std::vector<float> values;
        float median;
    };
    const Case cases[] = {
        {{}, 0.0f},
        {{5.0f}, 5.0f},
        {{3.0f, 1.0f, 2.0f}, 2.0f},
        {{4.0f, 1.0f, 3.0f, 2.0f}, 2.0f},  // lower of the two middle values
        {{2.0f, 1.0f}, 1.0f},
        {{-1.5f, -1.5f, 7.0f}, -1.5f},
        {{9.0f, 9.0f, 9.0f, 9.0f}, 9.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> values = c.values;
        EXPECT_EQ(mediana(values), c.median) << values.size() << " values";
    }
}

TEST(Mediana, ThreeValuesEndWithTheMedianInTheMiddle) {
    std::vector<float> values{3.0f, 1.0f, 2.0f};
    EXPECT_EQ(mediana(values), 2.0f);
    EXPECT_EQ(values[1], 2.0f);
    // Sorting afterwards shows that no value was lost or doubled.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST(Mediana, MatchesNthElementAndLeavesAPartialOrder) {
    std::mt19937 rng(2024);
    for (int n = 1; n <= 60; ++n) {
        for (int range : {3, 10, 1000}) {  // many repeats, some, almost none
            std::uniform_int_distribution<int> value(-range, range);
            std::vector<float> values(static_cast<size_t>(n));
            // Quarters of small integers are exact in a float, so the comparisons below need no
            // tolerance.
            for (float& v : values) v = static_cast<float>(value(rng)) / 4.0f;
            // Index of the lower middle: n = 4 gives 3 / 2 = 1, the second smallest, and n = 5
            // gives 2.
            const size_t k = static_cast<size_t>(n - 1) / 2;
            std::vector<float> reference = values;
            std::nth_element(reference.begin(), reference.begin() + static_cast<long>(k), reference.end());

            std::vector<float> worked = values;
            const float median = mediana(worked);
            SCOPED_TRACE(::testing::Message() << "n " << n << ", range " << range);
            ASSERT_EQ(median, reference[k]);
            ASSERT_EQ(worked[k], median);
            // Neighbours equal to the median may lie on either side, hence the non-strict
            // comparisons.
            for (size_t i = 0; i < k; ++i) ASSERT_LE(worked[i], median) << "position " << i;
            for (size_t i = k + 1; i < worked.size(); ++i) ASSERT_GE(worked[i], median) << "position " << i;
            // Only reordered.
            std::sort(worked.begin(), worked.end());
            std::sort(values.begin(), values.end());
            ASSERT_EQ(worked, values);
        }
    }
}

}  // namespace
