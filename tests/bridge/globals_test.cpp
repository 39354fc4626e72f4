// The library's global state. That the caller and the library's windows
// share one counter is tested with the windows: the caller sets it, and the
// library numbers its windows from it.
#include <gtest/gtest.h>

#include <type_traits>

#include "ocelo.h"

namespace {

// Read during static initialisation of the test program, before any test
// runs: the value the library starts with.
const int kNumJanelaAtLoad = zkNumJanela;

}  // namespace

TEST(Globals, WindowCounterStartsAtZero) { EXPECT_EQ(kNumJanelaAtLoad, 0); }

// The global object holds nothing, so that destroying it when the library
// unloads can neither throw nor leave anything behind.
TEST(Globals, ImageObjectHoldsNothing) {
    EXPECT_TRUE(std::is_empty_v<__zkIMG>);
    EXPECT_TRUE(std::is_nothrow_destructible_v<__zkIMG>);
}
