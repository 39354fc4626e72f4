// Window scales from exact window sums, in each of the three arithmetics
// that form the spread S2 * n - S * S (double precision, 64- and 128-bit
// integers), on sums where S2 * n and S * S lie near 2^53 and 2^63 and their
// difference is small: any wrong choice of arithmetic for a template's size
// loses that difference or overflows. Checked against the spread formed in
// 128-bit integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "match/window_spread.h"
#include "vimbra/vimbra.h"

namespace {

struct Sums {
    int64_t s;
    int64_t s2;
};

// A window of n pixels, `raised` of them of value + 1 and the rest of value.
Sums twoLevels(int64_t n, int64_t value, int64_t raised) {
    const int64_t low = n - raised, high = value + 1;
    return {low * value + raised * high, low * value * value + raised * high * high};
}

__int128 exactSpread(int64_t n, Sums w) { return static_cast<__int128>(w.s2) * n - static_cast<__int128>(w.s) * w.s; }

// 1 / (epsilon + D) with D = sqrt(spread / n) from the exact spread; 0 for a
// constant window.
double referenceScale(int64_t n, Sums w) {
    const __int128 spread = exactSpread(n, w);
    if (spread == 0) return 0.0;
    const long double d = std::sqrt(static_cast<long double>(spread) / static_cast<long double>(n));
    return static_cast<double>(1.0L / (static_cast<long double>(epsilon) + d));
}

std::string describe(int64_t n) { return "n = " + std::to_string(n); }

// Template sizes on both sides of each change of arithmetic, and far past the
// last. With pixel values 254 and 255, S2 * n and S * S are about 65025 n^2:
// 2^53 at n = 372,194 and 2^63 at n = 1.19e7.
const int64_t kSizes[] = {
    1000,
    ocelo::kSpreadExactInDouble,
    ocelo::kSpreadExactInDouble + 1,
    380000,
    ocelo::kSpreadExactIn64,
    ocelo::kSpreadExactIn64 + 1,
    11911000,
    int64_t{1} << 26,
    int64_t{1} << 34,
};

// Windows of one size: spreads tiny beside the terms (one pixel or all but
// one raised), half and half, constant ones at both ends of the value range,
// and dark ones.
std::vector<Sums> windowsOf(int64_t n) {
    return {twoLevels(n, 254, 1),     twoLevels(n, 254, n - 1), twoLevels(n, 254, n / 2), twoLevels(n, 254, 0),
            twoLevels(n, 254, n),     twoLevels(n, 0, 1),       twoLevels(n, 0, 0),       twoLevels(n, 127, 3),
            twoLevels(n, 200, n / 3), twoLevels(n, 1, n - 2),   twoLevels(n, 254, 2)};
}

TEST(WindowSpread, ScalesAgreeWithExactSpreadsNearThePrecisionLimits) {
    for (int64_t n : kSizes) {
        SCOPED_TRACE(describe(n));
        const std::vector<Sums> windows = windowsOf(n);
        std::vector<int64_t> s, s2;
        for (const Sums& w : windows) {
            s.push_back(w.s);
            s2.push_back(w.s2);
        }
        std::vector<double> scales(windows.size(), -1.0);
        ASSERT_TRUE(ocelo::windowScalesFromSums(s.data(), s2.data(), static_cast<int>(s.size()), n, scales.data()));
        for (size_t k = 0; k < windows.size(); ++k) {
            const double expected = referenceScale(n, windows[k]);
            if (expected == 0.0) {
                EXPECT_EQ(scales[k], 0.0) << "constant window " << k;
            } else {
                EXPECT_NEAR(scales[k], expected, 1e-14 * expected) << "window " << k;
            }
        }
    }
}

// A window whose sums no image gives (S2 * n < S * S, by far less than the
// terms) is caught wherever it lies in the row.
TEST(WindowSpread, NegativeSpreadsAreCaught) {
    for (int64_t n : kSizes) {
        SCOPED_TRACE(describe(n));
        const std::vector<Sums> windows = windowsOf(n);
        for (size_t bad = 0; bad < windows.size(); ++bad) {
            std::vector<int64_t> s, s2;
            for (const Sums& w : windows) {
                s.push_back(w.s);
                s2.push_back(w.s2);
            }
            // A constant window's sums with S2 less by 1: S2 * n - S * S = -n.
            const Sums constant = twoLevels(n, 254, 0);
            s[bad] = constant.s;
            s2[bad] = constant.s2 - 1;
            ASSERT_LT(exactSpread(n, {s[bad], s2[bad]}), 0);
            std::vector<double> scales(windows.size());
            EXPECT_FALSE(ocelo::windowScalesFromSums(s.data(), s2.data(), static_cast<int>(s.size()), n, scales.data()))
                << "window " << bad;
        }
    }
}

}  // namespace
