// The 3-D stacks: sizes, plane access, resize and fill. Reports of bad plane
// indices are in erro_reports_test.cpp.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>

#include "vimbra/vimbra.h"

namespace {

template <class Stack>
struct Values;
template <>
struct Values<I3DGRY> {
    // Adding 1 keeps the first element from being zero, so that a painted plane differs from a
    // cleared one. Larger k wrap modulo 256.
    static uint8_t at(int k) { return static_cast<uint8_t>(k + 1); }
};
template <>
struct Values<I3DFLT> {
    static float at(int k) { return -1.5f * (k + 1); }
};
template <>
struct Values<I3DCPX> {
    static std::complex<float> at(int k) { return {0.5f * k, 1.0f + k}; }
};

// Element (k, i, j) of the stack's pattern.
template <class Stack>
auto patternAt(int k, int i, int j) {
    // The index is unique while i < 11 and j < 13: (1, 2, 3) gives (11 + 2) · 13 + 3 = 172.
    // Neighbouring planes differ by 143 at the same pixel, which still shows after grey values
    // wrap to 8 bits.
    return Values<Stack>::at((k * 11 + i) * 13 + j);
}

template <class Stack>
void paint(Stack& stack) {
    for (int k = 0; k < stack.planes(); ++k)
        for (int i = 0; i < stack.rows(); ++i)
            for (int j = 0; j < stack.cols(); ++j) stack(k)(i, j) = patternAt<Stack>(k, i, j);
}

template <class Stack>
::testing::AssertionResult planeHoldsPattern(const Stack& stack, int k) {
    const auto& plane = stack(k);
    // The plane's own size is compared first, so the loops below, which run over the stack's size,
    // do not read outside the plane. The first mismatch is returned as a message for the caller's
    // EXPECT_TRUE.
    if (plane.rows() != stack.rows() || plane.cols() != stack.cols())
        return ::testing::AssertionFailure() << "plane " << k << " is " << plane.rows() << "x" << plane.cols();
    for (int i = 0; i < stack.rows(); ++i)
        for (int j = 0; j < stack.cols(); ++j)
            if (!(plane(i, j) == patternAt<Stack>(k, i, j)))
                return ::testing::AssertionFailure() << "plane " << k << " pixel (" << i << ", " << j << ")";
    return ::testing::AssertionSuccess();
}

template <class Stack>
::testing::AssertionResult planeIsZero(const Stack& stack, int k) {
    const auto& plane = stack(k);
    if (plane.rows() != stack.rows() || plane.cols() != stack.cols())
        return ::testing::AssertionFailure() << "plane " << k << " is " << plane.rows() << "x" << plane.cols();
    // The braces after decltype make a zero of the stack's own pixel type; the call to at(0)
    // inside it is not evaluated.
    for (int i = 0; i < stack.rows(); ++i)
        for (int j = 0; j < stack.cols(); ++j)
            if (!(plane(i, j) == decltype(Values<Stack>::at(0)){}))
                return ::testing::AssertionFailure() << "plane " << k << " pixel (" << i << ", " << j << ")";
    return ::testing::AssertionSuccess();
}

template <class Stack>
class StackTest : public ::testing::Test {};

using Stacks = ::testing::Types<I3DGRY, I3DFLT, I3DCPX>;
// Every TYPED_TEST below runs once for each of the three stack types, with TypeParam as the stack.
TYPED_TEST_SUITE(StackTest, Stacks);

TYPED_TEST(StackTest, SizesAndZeroPlanes) {
    const TypeParam empty;
    EXPECT_EQ(empty.planes(), 0);
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);

    const TypeParam stack(3, 4, 5);
    EXPECT_EQ(stack.planes(), 3);
    EXPECT_EQ(stack.rows(), 4);
    EXPECT_EQ(stack.cols(), 5);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(planeIsZero(stack, k));
}

// operator()(k) is the plane itself: writes through it stay in that plane.
TYPED_TEST(StackTest, PlaneAccessIsByReference) {
    TypeParam stack(3, 4, 5);
    paint(stack);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(planeHoldsPattern(stack, k));
    // Two accesses give one address, so the plane is not a new copy each time.
    EXPECT_EQ(&stack(1), &stack(1));
    EXPECT_NE(&stack(0), &stack(1));

    const TypeParam& view = stack;
    // Access through a const stack leads to the same plane as access through a mutable one.
    EXPECT_EQ(&view(2), &stack(2));

    // The middle plane is cleared with painted planes on both sides, so a write that ran over in
    // either direction would show.
    stack(1).fill(decltype(Values<TypeParam>::at(0)){});
    EXPECT_TRUE(planeHoldsPattern(stack, 0));
    EXPECT_TRUE(planeIsZero(stack, 1));
    EXPECT_TRUE(planeHoldsPattern(stack, 2));
}

TYPED_TEST(StackTest, FillSetsEveryPlane) {
    TypeParam stack(3, 2, 6);
    // This is 42 for grey, -63 for float and (20.5, 42) for complex: not zero, so a plane that
    // fill missed would be noticed.
    const auto value = Values<TypeParam>::at(41);
    stack.fill(value);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 6; ++j) ASSERT_EQ(stack(k)(i, j), value) << k << ", " << i << ", " << j;
}

TYPED_TEST(StackTest, ResizeGivesEveryPlaneTheNewSize) {
    TypeParam stack(2, 3, 4);
    // The planes are painted first so that kept content can be told from zeros.
    paint(stack);

    // More planes of the same size: the old planes keep their content, new ones are zero.
    stack.resize(4, 3, 4);
    ASSERT_EQ(stack.planes(), 4);
    EXPECT_TRUE(planeHoldsPattern(stack, 0));
    EXPECT_TRUE(planeHoldsPattern(stack, 1));
    EXPECT_TRUE(planeIsZero(stack, 2));
    EXPECT_TRUE(planeIsZero(stack, 3));

    // Another plane size: every plane is resized and zero.
    stack.resize(3, 5, 2);
    ASSERT_EQ(stack.planes(), 3);
    EXPECT_EQ(stack.rows(), 5);
    EXPECT_EQ(stack.cols(), 2);
    // Planes 0 and 1 held the pattern before. The new plane has 10 elements against 12, so values
    // left in reused storage would show here.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(planeIsZero(stack, k));

    // Shrinking to nothing leaves the same sizes as a default-constructed stack.
    stack.resize(0, 0, 0);
    EXPECT_EQ(stack.planes(), 0);
    EXPECT_EQ(stack.rows(), 0);
    EXPECT_EQ(stack.cols(), 0);
}

}  // namespace
