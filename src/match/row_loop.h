// Marks a function whose loops are also built for AVX2 and picked at load
// time where the processor has it: twice the lanes of the baseline x86-64
// build for the square roots, divisions and 64-bit sums of the score rows.
// OCELO_NO_ROW_CLONES (the build option OCELO_ROW_CLONES=OFF) keeps the
// baseline build alone, so that it runs, and is tested, everywhere.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(OCELO_NO_ROW_CLONES)
#define OCELO_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define OCELO_ROW_LOOP
#endif
