// Value conversions between grey, float and binary images.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "vimbra/vimbra.h"

namespace {

TEST(Conversion, FloatToGreyRoundsHalvesToEvenAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The pairs around each half show the rounding: 2.5 goes down to 2 and 3.5 up to 4, both to
    // the even neighbour. 1e30 and the infinities do not fit an int, so the range has to be
    // limited before any plain cast to one. NaN of either sign is expected to give 0.
    const struct {
        float value;
        int grey;
    } cases[] = {
        {0.0f, 0},     {-0.0f, 0},    {0.49f, 0},    {0.5f, 0},     {0.51f, 1},    {1.5f, 2},
        {2.5f, 2},     {3.5f, 4},     {2.4999f, 2},  {2.5001f, 3},  {127.5f, 128}, {128.5f, 128},
        {253.5f, 254}, {254.5f, 254}, {254.51f, 255}, {255.0f, 255}, {255.49f, 255}, {255.5f, 255},
        {256.0f, 255}, {1e30f, 255},  {inf, 255},    {-0.4f, 0},    {-0.6f, 0},    {-1.0f, 0},
        {-300.0f, 0},  {-inf, 0},     {nan, 0},      {-nan, 0},     {100.0f, 100}, {1e-30f, 0},
    };
    const int n = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    // Two rows, so that a mix-up of positions shows too.
    IMGFLT source(2, n);
    for (int j = 0; j < n; ++j) {
        source(0, j) = cases[j].value;
        // The second row holds the same values in reverse order.
        source(1, n - 1 - j) = cases[j].value;
    }
    const IMGGRY grey(source);
    ASSERT_EQ(grey.rows(), 2);
    ASSERT_EQ(grey.cols(), n);
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(grey(0, j), cases[j].grey) << "value " << cases[j].value;
        EXPECT_EQ(grey(1, n - 1 - j), cases[j].grey) << "value " << cases[j].value;
    }

    // The braces matter: with parentheses this line would declare a function instead of an image.
    const IMGGRY empty{IMGFLT()};
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
}

TEST(Conversion, GreyToFloatIsExact) {
    IMGGRY grey(2, 256);
    for (int v = 0; v < 256; ++v) {
        grey(0, v) = static_cast<uint8_t>(v);
        grey(1, v) = static_cast<uint8_t>(255 - v);
    }
    // Starts with another size and with -1 everywhere, so the assignment has to take over the size
    // and replace all the content.
    IMGFLT assigned(7, 3);
    assigned.fill(-1.0f);
    assigned = grey;
    const IMGFLT constructed(grey);
    // The cast gives both list entries the type const IMGFLT*. Without it the types differ and the
    // list of the loop cannot be deduced.
    for (const IMGFLT* f : {static_cast<const IMGFLT*>(&assigned), &constructed}) {
        ASSERT_EQ(f->rows(), 2);
        ASSERT_EQ(f->cols(), 256);
        for (int v = 0; v < 256; ++v) {
            EXPECT_EQ((*f)(0, v), static_cast<float>(v));
            EXPECT_EQ((*f)(1, v), static_cast<float>(255 - v));
        }
    }
    // Back to grey unchanged.
    const IMGGRY round_trip(assigned);
    // A float holds each whole number from 0 to 255 exactly, so no rounding can come in on the way
    // back.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(round_trip(0, v), v);
}

// Every grey value on one row of 256 columns (eight words): set from 128 on.
TEST(Conversion, GreyToBinarySetsFrom128) {
    IMGGRY grey(2, 256);
    for (int v = 0; v < 256; ++v) {
        grey(0, v) = static_cast<uint8_t>(v);
        // The second row runs downwards, so its set pixels fill the first four words and those of
        // the first row the last four.
        grey(1, v) = static_cast<uint8_t>(255 - v);
    }
    const IMGBIN constructed(grey);
    // Assigning onto an image of the same size whose pixels are all set
    // must clear the ones below the threshold.
    IMGBIN same_size(2, 256);
    same_size.fill(true);
    same_size = grey;
    // Here the assignment also has to change the size, from 1 x 5 to 2 x 256.
    IMGBIN other_size(1, 5);
    other_size.fill(true);
    other_size = grey;
    for (const IMGBIN* b : {&constructed, static_cast<const IMGBIN*>(&same_size), static_cast<const IMGBIN*>(&other_size)}) {
        ASSERT_EQ(b->rows(), 2);
        ASSERT_EQ(b->cols(), 256);
        for (int v = 0; v < 256; ++v) {
            EXPECT_EQ(b->get(0, v), v >= 128) << "grey " << v;
            EXPECT_EQ(b->get(1, v), 255 - v >= 128) << "grey " << 255 - v;
        }
    }
}

// 127 and 128 on both sides of word boundaries, and a partly used last word.
TEST(Conversion, GreyToBinaryKeepsTheRowTailClear) {
    IMGGRY grey(3, 37);
    grey.fill(255);
    grey(1, 31) = 127;
    grey(1, 32) = 127;
    grey(2, 0) = 0;
    const IMGBIN binary(grey);
    // 37 columns need (37 + 31) / 32 = 2 words.
    ASSERT_EQ(binary.words(), 2);
    EXPECT_EQ(binary.row(0)[0], 0xFFFFFFFFu);
    // The second word holds columns 32 to 36 in its top five bits. The 27 bits below belong to no
    // pixel and have to stay clear.
    EXPECT_EQ(binary.row(0)[1], 0xF8000000u);
    // Column 31 is the lowest bit of the first word, so the 127 there turns the last F into E.
    EXPECT_EQ(binary.row(1)[0], 0xFFFFFFFEu);
    // Column 32 is the top bit of the second word; without it F8 becomes 78.
    EXPECT_EQ(binary.row(1)[1], 0x78000000u);
    EXPECT_EQ(binary.row(2)[0], 0x7FFFFFFFu);
    EXPECT_EQ(binary.row(2)[1], 0xF8000000u);
}

TEST(Conversion, BinaryToGreyGives255And0) {
    IMGBIN binary(3, 35);
    // The pattern shifts by one column from row to row, and 35 columns leave three pixels in a
    // partly used second word.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 35; ++j) binary.set(i, j, (i + j) % 3 == 0);
    const IMGGRY grey(binary);
    ASSERT_EQ(grey.rows(), 3);
    ASSERT_EQ(grey.cols(), 35);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 35; ++j) EXPECT_EQ(grey(i, j), (i + j) % 3 == 0 ? 255 : 0) << i << ", " << j;

    // And back: the same pixels.
    const IMGBIN again(grey);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 35; ++j) EXPECT_EQ(again.get(i, j), binary.get(i, j));
}

}  // namespace
