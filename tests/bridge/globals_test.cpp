// The library's global state.
#include <gtest/gtest.h>

#include "ocelo.h"

namespace {

// Read during static initialisation of the test program, before any test
// runs: the value the library starts with.
const int kNumJanelaAtLoad = zkNumJanela;

}  // namespace

TEST(Globals, WindowCounterStartsAtZero) { EXPECT_EQ(kNumJanelaAtLoad, 0); }

TEST(Globals, WindowCounterIsOneSharedVariable) {
    const int saved = zkNumJanela;
    int* const counter = &zkNumJanela;
    zkNumJanela = 41;
    ++*counter;
    EXPECT_EQ(zkNumJanela, 42);
    zkNumJanela = saved;
}

TEST(Globals, EmptyImageObjectExists) {
    const __zkIMG* instance = &__zkimg;
    EXPECT_NE(instance, nullptr);
    __zkIMG another;  // constructible and destructible like the global one
    (void)another;
}
