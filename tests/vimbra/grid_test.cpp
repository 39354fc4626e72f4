// The dense 2-D image classes: construction, copy and move, resize, fill,
// row pointers, the row-major block and accesses outside the image.
#include <gtest/gtest.h>

#include <climits>
#include <complex>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "common/same_pixels.h"
#include "vimbra/vimbra.h"

namespace {

// A distinct, non-zero value of each element type for index k.
template <class Image>
struct Sample;
template <>
struct Sample<IMGGRY> {
    // Runs from 1 to 250 and then starts again, so it is never 0, the value of a cleared pixel.
    static uint8_t at(int k) { return static_cast<uint8_t>(1 + k % 250); }
};
template <>
struct Sample<IMGSHT> {
    // Negative values, so a lost sign would show.
    static int16_t at(int k) { return static_cast<int16_t>(-3 * (k + 1)); }
};
template <>
struct Sample<IMGFLT> {
    static float at(int k) { return 0.5f + static_cast<float>(k); }
};
template <>
struct Sample<IMGCPX> {
    static std::complex<float> at(int k) { return {1.0f + k, -0.25f * k}; }
};
template <>
struct Sample<IMGCOR> {
    // The three parts differ, so swapped channels would show. The second and third wrap modulo
    // 256: k = 200 gives 201, 147 and 55.
    static COR at(int k) {
        return COR{static_cast<uint8_t>(1 + k % 250), static_cast<uint8_t>(2 * k + 3), static_cast<uint8_t>(255 - k)};
    }
};

// The type of one pixel, taken from what operator() gives on a non-const image, with the reference
// stripped.
template <class Image>
using Element = std::decay_t<decltype(std::declval<Image&>()(0, 0))>;

// Numbers the pixels row by row, so the value expected at a position can be worked out again: in a
// 4 x 3 image (1, 1) holds sample 1 * 3 + 1 = 4.
template <class Image>
void paint(Image& image) {
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) image(i, j) = Sample<Image>::at(i * image.cols() + j);
}

using testcommon::samePixels;

// Needs only operator== from the element type. An image without pixels passes, so callers check
// the size separately where it matters.
template <class Image>
::testing::AssertionResult allEqual(const Image& image, const Element<Image>& value) {
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j)
            if (!(image(i, j) == value)) return ::testing::AssertionFailure() << "pixel (" << i << ", " << j << ")";
    return ::testing::AssertionSuccess();
}

template <class Image>
class DenseImage : public ::testing::Test {};

using DenseImages = ::testing::Types<IMGGRY, IMGSHT, IMGFLT, IMGCPX, IMGCOR>;
TYPED_TEST_SUITE(DenseImage, DenseImages);

TYPED_TEST(DenseImage, DefaultIsEmptyAndSizedIsZeroFilled) {
    const TypeParam empty;
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
    EXPECT_EQ(empty.row(0), nullptr);

    // A value-initialized element is zero for each of these types, which is what a new image has
    // to hold.
    const TypeParam image(3, 5);
    EXPECT_EQ(image.rows(), 3);
    EXPECT_EQ(image.cols(), 5);
    EXPECT_TRUE(allEqual(image, Element<TypeParam>{}));
}

TYPED_TEST(DenseImage, CopiesAreDeep) {
    TypeParam original(4, 3);
    paint(original);

    TypeParam constructed(original);
    // Another size than the source, so the assignment has to resize as well as copy.
    TypeParam assigned(2, 2);
    assigned = original;
    ASSERT_TRUE(samePixels(constructed, original));
    ASSERT_TRUE(samePixels(assigned, original));

    const TypeParam before(original);
    // Independence is tested both ways: first the copies change and the original must not, then
    // the original changes and the copies must keep sample 4.
    constructed(0, 0) = Element<TypeParam>{};
    assigned(3, 2) = Element<TypeParam>{};
    EXPECT_TRUE(samePixels(original, before));
    original(1, 1) = Element<TypeParam>{};
    EXPECT_EQ(constructed(1, 1), Sample<TypeParam>::at(1 * 3 + 1));
    EXPECT_EQ(assigned(1, 1), Sample<TypeParam>::at(1 * 3 + 1));
}

TYPED_TEST(DenseImage, MovedFromImageIsEmpty) {
    TypeParam source(3, 4);
    paint(source);
    const TypeParam expected(source);

    TypeParam constructed(std::move(source));
    EXPECT_TRUE(samePixels(constructed, expected));
    // Reading the source after the move is intended: these classes have to leave it as an empty
    // image, which is more than C++ asks of a moved-from object in general.
    EXPECT_EQ(source.rows(), 0);
    EXPECT_EQ(source.cols(), 0);
    EXPECT_EQ(source.row(0), nullptr);

    TypeParam assigned(5, 5);
    assigned = std::move(constructed);
    EXPECT_TRUE(samePixels(assigned, expected));
    EXPECT_EQ(constructed.rows(), 0);
    EXPECT_EQ(constructed.cols(), 0);

    // The moved-from image is still usable.
    constructed.resize(2, 2);
    EXPECT_TRUE(allEqual(constructed, Element<TypeParam>{}));
}

TYPED_TEST(DenseImage, ResizeKeepsContentOnlyAtTheSameSize) {
    TypeParam image(3, 4);
    paint(image);
    const TypeParam painted(image);

    // The same size again must leave the pixels alone, so callers that need zeros have to fill the
    // image themselves.
    image.resize(3, 4);
    EXPECT_TRUE(samePixels(image, painted));

    // Same number of elements, other shape: still zeros.
    image.resize(4, 3);
    EXPECT_EQ(image.rows(), 4);
    EXPECT_EQ(image.cols(), 3);
    EXPECT_TRUE(allEqual(image, Element<TypeParam>{}));

    // Painted again, so old pixels carried over into the larger image would be seen among the
    // zeros.
    paint(image);
    image.resize(6, 7);
    EXPECT_EQ(image.rows(), 6);
    EXPECT_EQ(image.cols(), 7);
    EXPECT_TRUE(allEqual(image, Element<TypeParam>{}));

    image.resize(0, 0);
    EXPECT_EQ(image.rows(), 0);
    EXPECT_EQ(image.cols(), 0);
}

TYPED_TEST(DenseImage, FillSetsEveryElement) {
    TypeParam image(5, 3);
    const Element<TypeParam> value = Sample<TypeParam>::at(7);
    image.fill(value);
    EXPECT_TRUE(allEqual(image, value));

    TypeParam empty;
    // Nothing to fill, but the call must be harmless on an image without storage.
    empty.fill(value);
    EXPECT_EQ(empty.rows(), 0);
}

TYPED_TEST(DenseImage, RowPointsAtTheRowAndIsNullOutside) {
    TypeParam image(4, 6);
    paint(image);
    const TypeParam& view = image;
    for (int i = 0; i < image.rows(); ++i) {
        ASSERT_NE(image.row(i), nullptr);
        EXPECT_EQ(view.row(i), image.row(i));
        // Comparing addresses, not values, shows that the row pointer and operator() reach the
        // same storage.
        for (int j = 0; j < image.cols(); ++j) EXPECT_EQ(image.row(i) + j, &image(i, j));
    }
    // Row 4 is the first past the end, and the two extremes would overflow an index computed
    // before the check.
    for (int i : {-1, 4, 5, INT_MIN, INT_MAX}) {
        EXPECT_EQ(image.row(i), nullptr) << "row " << i;
        EXPECT_EQ(view.row(i), nullptr) << "row " << i;
    }
}

// A write outside the image lands on the spare element: no pixel changes and
// no memory outside the object is touched (AddressSanitizer watches the latter).
TYPED_TEST(DenseImage, AccessOutsideTouchesNoPixel) {
    struct Position {
        int i, j;
    };
    // Row and column have to be checked separately. In this 3 x 5 image (0, 5) would have the
    // linear index 5, which is pixel (1, 0), and (2, -1) the index 9, which is pixel (1, 4). A
    // check of the linear index alone would let both through.
    const Position outside[] = {{-1, 0},      {3, 0},       {0, -1},  {0, 5},       {3, 5},  {-1, -1},
                                {0, 15},      {1, 5},       {2, -1},  {INT_MIN, 0}, {0, INT_MIN},
                                {INT_MAX, 0}, {0, INT_MAX}, {INT_MAX, INT_MAX}};
    TypeParam image(3, 5);
    paint(image);
    const TypeParam before(image);
    // Sample 200 differs from the samples 0 to 14 painted above, so a stray write would change the
    // pixel it hit.
    const Element<TypeParam> stray = Sample<TypeParam>::at(200);
    for (const Position& p : outside) {
        image(p.i, p.j) = stray;
        ASSERT_TRUE(samePixels(image, before)) << "after writing (" << p.i << ", " << p.j << ")";
        const TypeParam& view = image;
        (void)view(p.i, p.j);
    }

    TypeParam empty;
    // With no pixels at all, even (0, 0) is outside, and the write must not make the image grow.
    empty(0, 0) = stray;
    empty(-1, -1) = stray;
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
}

// A row × cols product of zero is a valid (empty) size, however long the other side.
TYPED_TEST(DenseImage, ZeroByHugeIsAValidEmptySize) {
    TypeParam wide(0, INT_MAX);
    EXPECT_EQ(wide.rows(), 0);
    EXPECT_EQ(wide.cols(), INT_MAX);
    EXPECT_EQ(wide.row(0), nullptr);

    TypeParam tall(INT_MAX, 0);
    EXPECT_EQ(tall.rows(), INT_MAX);
    EXPECT_EQ(tall.cols(), 0);
}

// For the types whose total() and data() are tested; IMGCOR is not in this list.
template <class Image>
class BlockImage : public ::testing::Test {};

using BlockImages = ::testing::Types<IMGGRY, IMGSHT, IMGFLT, IMGCPX>;
TYPED_TEST_SUITE(BlockImage, BlockImages);

TYPED_TEST(BlockImage, DataIsOneRowMajorBlockWithoutGaps) {
    const struct {
        int rows, cols;
    } sizes[] = {{1, 1}, {1, 7}, {5, 1}, {3, 5}, {6, 4}};
    for (const auto& size : sizes) {
        TypeParam image(size.rows, size.cols);
        paint(image);
        ASSERT_EQ(image.total(), size.rows * size.cols);
        const auto* block = image.data();
        for (int i = 0; i < size.rows; ++i) {
            // Row i starts exactly i * cols elements into the block, so in the 6 x 4 image row 2
            // starts at element 8. Padding at the end of a row would break this.
            ASSERT_EQ(image.row(i), block + i * size.cols) << size.rows << "x" << size.cols << " row " << i;
            for (int j = 0; j < size.cols; ++j)
                ASSERT_EQ(block[i * size.cols + j], Sample<TypeParam>::at(i * size.cols + j));
        }
    }
    const TypeParam empty;
    EXPECT_EQ(empty.total(), 0);
}

}  // namespace
