// The image classes as cv::Mat: views over their pixels, and copies back.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/erro_scopes.h"
#include "ocelo.h"

using testcommon::RecordErros;

namespace {

// Per image type: the OpenCV type its view must have and a pixel value that
// differs from every other position's.
template <class Image>
struct Kind;

template <> struct Kind<IMGGRY> {
    static constexpr int type = CV_8UC1;
    // Neighbours differ by 3 along a row and by 7 down a column, so a shift by one pixel or one
    // row shows. Results past 255 wrap.
    static uint8_t at(int i, int j) { return static_cast<uint8_t>(7 * i + 3 * j + 1); }
};
template <> struct Kind<IMGSHT> {
    static constexpr int type = CV_16SC1;
    // Negative from (0, 0) on, where it is -3, so reading the samples as unsigned fails.
    static int16_t at(int i, int j) { return static_cast<int16_t>(-1000 * i + 7 * j - 3); }
};
template <> struct Kind<IMGFLT> {
    static constexpr int type = CV_32FC1;
    // The terms are multiples of 1/8 and exact in a float, which lets the tests compare with ==
    // and no tolerance.
    static float at(int i, int j) { return 0.25f * i - 1.5f * j + 0.125f; }
};
template <> struct Kind<IMGCPX> {
    static constexpr int type = CV_32FC2;
    // The real part follows the row and the imaginary part the column, so swapped parts or swapped
    // indices show: (1, 2) gives 1.5 and -4.
    static std::complex<float> at(int i, int j) { return {1.0f * i + 0.5f, -2.0f * j}; }
};
template <> struct Kind<IMGCOR> {
    static constexpr int type = CV_8UC3;
    static COR at(int i, int j) {
        // Red follows the row, green the column and blue their sum, each from its own base, so a
        // swap of channels cannot go unseen.
        return COR{static_cast<uint8_t>(10 + i), static_cast<uint8_t>(100 + j), static_cast<uint8_t>(200 + i + j)};
    }
};

template <class Image>
Image pattern(int rows, int cols) {
    Image image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = Kind<Image>::at(i, j);
    return image;
}

// The element of a matrix at (i, j) read through OpenCV's own accessors, as
// the image's element type.
template <class Image>
auto element(const cv::Mat& m, int i, int j) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Image&>()(0, 0))>>;
    // OpenCV's at() does not verify the element type in a release build, so the tests assert the
    // matrix type before they read through this. It returns a copy of the element.
    return m.at<T>(i, j);
}

// The copy back of each image type.
template <class Image>
void copyBack(const cv::Mat& m, Image& image) {
    // The branches for other types are discarded when the template is compiled, so each image type
    // needs just its own overload. A type without a branch here would compile and copy nothing;
    // add its line along with its Kind.
    if constexpr (std::is_same_v<Image, IMGGRY>) zk2IMGGRY(m, image);
    if constexpr (std::is_same_v<Image, IMGSHT>) zk2IMGSHT(m, image);
    if constexpr (std::is_same_v<Image, IMGFLT>) zk2IMGFLT(m, image);
    if constexpr (std::is_same_v<Image, IMGCPX>) zk2IMGCPX(m, image);
    if constexpr (std::is_same_v<Image, IMGCOR>) zk2IMGCOR(m, image);
}

template <class Image>
class MatViews : public ::testing::Test {};

using ImageTypes = ::testing::Types<IMGGRY, IMGSHT, IMGFLT, IMGCPX, IMGCOR>;
// The typed tests below run once for each type in the list. IMGBIN is not among them: it packs 32
// pixels into a word, which no matrix type can view, and has its own test at the end.
TYPED_TEST_SUITE(MatViews, ImageTypes);

TYPED_TEST(MatViews, ViewSharesThePixelsWithoutCopying) {
    TypeParam image = pattern<TypeParam>(5, 7);
    cv::Mat view = zkMatView(image);
    ASSERT_EQ(view.type(), Kind<TypeParam>::type);
    ASSERT_EQ(view.rows, 5);
    ASSERT_EQ(view.cols, 7);
    EXPECT_TRUE(view.isContinuous());
    EXPECT_EQ(static_cast<const void*>(view.data), static_cast<const void*>(image.data()));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j) ASSERT_EQ(element<TypeParam>(view, i, j), image(i, j)) << i << "," << j;

    // Writes go both ways.
    image(2, 3) = Kind<TypeParam>::at(40, 40);
    // The arguments (40, 40) lie outside the pattern, so the new value differs from the old one:
    // for grey, 401 wraps to 145 where 24 stood.
    EXPECT_EQ(element<TypeParam>(view, 2, 3), Kind<TypeParam>::at(40, 40));
    view.template at<std::remove_reference_t<decltype(image(0, 0))>>(4, 6) = Kind<TypeParam>::at(50, 50);
    EXPECT_EQ(image(4, 6), Kind<TypeParam>::at(50, 50));

    // The const form views the same block.
    const TypeParam& read_only = image;
    // The const image gives a matrix whose type does not forbid writing, over the very same
    // pixels; a caller must not write through it.
    EXPECT_EQ(zkMatView(read_only).data, view.data);
}

TYPED_TEST(MatViews, CopyBackFromAWholeMatrixAndFromASubMatrix) {
    const TypeParam source = pattern<TypeParam>(9, 11);
    // The clone has storage of its own, so this test copies from a matrix unrelated to the image.
    // Copying from the image's own view is tested separately.
    cv::Mat whole = zkMatView(source).clone();

    // Starts at 2 x 2, so the copy must take its size from the matrix.
    TypeParam filled(2, 2);
    copyBack(whole, filled);
    ASSERT_EQ(filled.rows(), 9);
    ASSERT_EQ(filled.cols(), 11);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) ASSERT_EQ(filled(i, j), source(i, j));

    // A sub-matrix's rows are a whole row of the big matrix apart.
    const cv::Mat part = whole(cv::Rect(2, 3, 4, 5));
    // Makes sure the case is what it claims: the rows of the part are 4 elements long but 11
    // apart. A copy that took the part as one packed block would go wrong from row 1 on.
    ASSERT_GT(part.step[0], part.cols * part.elemSize());
    TypeParam cut;
    copyBack(part, cut);
    ASSERT_EQ(cut.rows(), 5);
    ASSERT_EQ(cut.cols(), 4);
    // Rect takes x, y, width, height: columns 2 to 5 and rows 3 to 7. Pixel (0, 0) of the cut is
    // therefore (3, 2) of the source.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) ASSERT_EQ(cut(i, j), source(i + 3, j + 2)) << i << "," << j;
}

TYPED_TEST(MatViews, CopyBackFromAViewOfTheImageItself) {
    // The rows to be read lie in the block that resizing the image replaces.
    TypeParam image = pattern<TypeParam>(8, 10);
    // The expected values must come from a separate copy, as the next call overwrites the image
    // they were taken from.
    const TypeParam original = image;
    // The view is a bare header and does not keep the image's block alive. The conversion has to
    // read the pixels before it lets the old block go. The 8 x 10 image becomes 6 x 5, starting at
    // row 1, column 3 of the original.
    copyBack(zkMatView(image)(cv::Rect(3, 1, 5, 6)), image);
    ASSERT_EQ(image.rows(), 6);
    ASSERT_EQ(image.cols(), 5);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) ASSERT_EQ(image(i, j), original(i + 1, j + 3));

    // A view of the whole image copies onto itself unchanged.
    copyBack(zkMatView(image), image);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) ASSERT_EQ(image(i, j), original(i + 1, j + 3));
}

TYPED_TEST(MatViews, EmptyImagesGiveEmptyMatricesAndBack) {
    TypeParam empty(0, 4);
    const cv::Mat view = zkMatView(empty);
    EXPECT_TRUE(view.empty());
    // The type must be right even without pixels, because functions that take the matrix may check
    // it.
    EXPECT_EQ(view.type(), Kind<TypeParam>::type);

    TypeParam image = pattern<TypeParam>(3, 3);
    // An empty matrix of the right type is accepted, not refused: the image loses its 3 x 3 pixels
    // and becomes 0 x 0.
    copyBack(cv::Mat(0, 0, Kind<TypeParam>::type), image);
    EXPECT_EQ(image.rows(), 0);
    EXPECT_EQ(image.cols(), 0);
}

// Every copy back given matrices of the wrong type, channel count or number
// of dimensions: the report, and the image as it was.
struct WrongMatrix {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters,
    // digits and underscores.
    std::string name;
    int type;
    int dims;
};

class MatCopyErrors : public ::testing::TestWithParam<WrongMatrix> {};

// Expects exactly one report, with the given message, and the image unchanged. The pixels are
// compared with a copy taken before the call.
template <class Image>
void expectRefused(const cv::Mat& m, int own_type, const std::string& message) {
    // A matrix of the list may be the right one for some image type, and for that type there is
    // nothing to refuse: u8c1 is passed over for IMGGRY, while u8c1_3d goes on because of its
    // three dimensions.
    if (m.type() == own_type && m.dims <= 2) return;
    Image image = pattern<Image>(2, 3);
    const Image before = image;
    RecordErros errors;
    copyBack(m, image);
    ASSERT_EQ(errors.messages(), std::vector<std::string>{message}) << "type " << m.type() << " dims " << m.dims;
    ASSERT_EQ(image.rows(), 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(image(i, j), before(i, j));
}

TEST_P(MatCopyErrors, AreReportedAndLeaveTheImage) {
    const WrongMatrix& wrong = GetParam();
    cv::Mat m;
    if (wrong.dims == 2) {
        // The matrix has the size of the image it is offered to, so what makes it wrong is its
        // type alone.
        m = cv::Mat(2, 3, wrong.type, cv::Scalar::all(1));
    } else {
        // For more than two dimensions OpenCV sets rows and cols to -1, so the number of
        // dimensions has to be checked before either is used as a size.
        const int sizes[] = {2, 3, 4};
        m = cv::Mat(3, sizes, wrong.type, cv::Scalar::all(1));
    }
    expectRefused<IMGGRY>(m, CV_8UC1, "Erro: zk2IMGGRY formato invalido");
    expectRefused<IMGSHT>(m, CV_16SC1, "Erro: zk2IMGSHT formato invalido");
    // The float and complex copies share one message that names no function, unlike the others;
    // the recorded text must match to the letter.
    expectRefused<IMGFLT>(m, CV_32FC1, "Erro: Tipo de matriz invalido");
    expectRefused<IMGCPX>(m, CV_32FC2, "Erro: Tipo de matriz invalido");
    expectRefused<IMGCOR>(m, CV_8UC3, "Erro: zk2IMGCOR formato invalido");

    // Binary images go apart from expectRefused, which needs a Kind. The test for a fitting matrix
    // is the same: one unsigned 8-bit channel and at most two dimensions.
    if (m.type() != CV_8UC1 || m.dims > 2) {
        IMGBIN bits(2, 3);
        // One set pixel is enough to tell whether the refused copy cleared or replaced the image.
        bits.set(1, 2, true);
        RecordErros errors;
        zk2IMGBIN(m, bits);
        ASSERT_EQ(errors.messages(), std::vector<std::string>{"Erro: zk2IMGBIN formato invalido"});
        EXPECT_EQ(bits.rows(), 2);
        EXPECT_TRUE(bits.get(1, 2));
    }
}

// Several entries share an element size with an accepted type but differ in meaning, such as s8c1
// beside u8c1, u16c1 beside s16c1 and s32c1 beside f32c1, so comparing element sizes would not be
// enough to refuse them.
INSTANTIATE_TEST_SUITE_P(Matrices, MatCopyErrors,
                         ::testing::Values(WrongMatrix{"u8c1", CV_8UC1, 2}, WrongMatrix{"u8c3", CV_8UC3, 2},
                                           WrongMatrix{"u8c4", CV_8UC4, 2}, WrongMatrix{"s8c1", CV_8SC1, 2},
                                           WrongMatrix{"u16c1", CV_16UC1, 2}, WrongMatrix{"s16c1", CV_16SC1, 2},
                                           WrongMatrix{"f32c1", CV_32FC1, 2}, WrongMatrix{"f32c2", CV_32FC2, 2},
                                           WrongMatrix{"f64c1", CV_64FC1, 2}, WrongMatrix{"s32c1", CV_32SC1, 2},
                                           WrongMatrix{"u8c1_3d", CV_8UC1, 3}, WrongMatrix{"f32c1_3d", CV_32FC1, 3}),
                         [](const auto& info) { return info.param.name; });

// A view keeps the order of the image's memory, red first. OpenCV functions that expect blue
// first, such as imwrite, would swap red and blue unless the caller converts the view.
TEST(MatViewsColour, ChannelsAreRedGreenBlue) {
    IMGCOR image(1, 2);
    image(0, 0) = COR{10, 20, 30};
    image(0, 1) = COR{200, 100, 0};
    std::vector<cv::Mat> channels;
    cv::split(zkMatView(image), channels);
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].at<uint8_t>(0, 0), 10);
    EXPECT_EQ(channels[1].at<uint8_t>(0, 0), 20);
    EXPECT_EQ(channels[2].at<uint8_t>(0, 0), 30);
    EXPECT_EQ(channels[0].at<uint8_t>(0, 1), 200);
    EXPECT_EQ(channels[2].at<uint8_t>(0, 1), 0);
}

TEST(MatViewsOpenCV, AnOutputOfTheViewsSizeAndTypeIsWrittenIntoTheImage) {
    IMGGRY image = pattern<IMGGRY>(6, 6);
    IMGGRY sum(6, 6);
    // OpenCV keeps an output's storage when its size and type already match the result, and this
    // is what makes a view usable as an output. The image must have its final size before the view
    // is taken.
    cv::Mat out = zkMatView(sum);
    const uchar* before = out.data;
    cv::add(zkMatView(image), cv::Scalar(100), out);
    ASSERT_EQ(out.data, before);
    // The largest sum is 51 + 100 = 151 at (5, 5), so no pixel comes near the limit of 255.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) ASSERT_EQ(sum(i, j), std::min(255, image(i, j) + 100));

    // Another size: OpenCV gives the header storage of its own and the
    // image stays as it was.
    IMGGRY small(2, 2);
    cv::Mat other = zkMatView(small);
    cv::add(zkMatView(image), cv::Scalar(1), other);
    // The header now points at a 6 x 6 block of its own. The result is not in the image, and no
    // error tells the caller so.
    EXPECT_NE(other.data, small.data());
    EXPECT_EQ(small(1, 1), 0);
}

TEST(MatViewsStacks, EveryPlaneIsAViewOfItsOwnImage) {
    I3DFLT stack(3, 4, 5);
    // All planes are marked through the stack before any view is taken, with 1, 11 and 21, so a
    // view of the wrong plane reads another plane's number.
    for (int k = 0; k < 3; ++k) stack(k)(1, 2) = 10.0f * k + 1;
    for (int k = 0; k < 3; ++k) {
        cv::Mat plane = zkMatView(stack, k);
        ASSERT_EQ(plane.type(), CV_32FC1);
        // The stack is made as planes, rows, columns, while cv::Size takes width first: planes of
        // 4 rows and 5 columns give Size(5, 4).
        ASSERT_EQ(plane.size(), cv::Size(5, 4));
        EXPECT_EQ(plane.at<float>(1, 2), 10.0f * k + 1);
        plane.at<float>(3, 4) = -1.0f * k;
        EXPECT_EQ(stack(k)(3, 4), -1.0f * k);
    }

    I3DGRY grey(2, 3, 3);
    EXPECT_EQ(zkMatView(grey, 1).type(), CV_8UC1);
    EXPECT_EQ(zkMatView(grey, 1).data, grey(1).data());
    I3DCPX complex(1, 2, 2);
    EXPECT_EQ(zkMatView(complex, 0).type(), CV_32FC2);
}

TEST(MatViewsStacks, APlaneOutsideTheStackIsReportedAndGivesAnEmptyMatrix) {
    struct Case {
        // The call is kept as a function so that it runs after the recorder has been set up;
        // called while the table is built, its report would be missed.
        std::function<cv::Mat()> view;
        std::string message;
    };
    // The three cases are the index just past the last plane, an index below 0, and plane 0 of a
    // stack that has none.
    I3DGRY grey(2, 3, 3);
    I3DFLT real(2, 3, 3);
    I3DCPX complex(0, 0, 0);
    const std::vector<Case> cases = {
        {[&] { return zkMatView(grey, 2); }, "Erro I3DGRY::operator() - Indice invalido"},
        {[&] { return zkMatView(real, -1); }, "Erro I3DFLT::operator() - Indice invalido"},
        {[&] { return zkMatView(complex, 0); }, "Erro I3DCPX::operator() - Indice invalido"},
    };
    for (const Case& c : cases) {
        RecordErros errors;
        EXPECT_TRUE(c.view().empty());
        EXPECT_EQ(errors.messages(), std::vector<std::string>{c.message});
    }
}

TEST(MatBinary, CopiesBothWaysWithBitsAcrossWordBoundaries) {
    // 33 columns: column 32 lies in the second word of each row.
    IMGBIN bits(3, 33);
    // As 33 is a multiple of 3, each row sets columns 0, 3 and so on up to 30. A set pixel in the
    // second word comes further down, at (1, 33).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 33; ++j) bits.set(i, j, (i * 33 + j) % 3 == 0);
    const cv::Mat bytes = zkMatCopy(bits);
    ASSERT_EQ(bytes.type(), CV_8UC1);
    ASSERT_EQ(bytes.size(), cv::Size(33, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 33; ++j) ASSERT_EQ(bytes.at<uint8_t>(i, j), bits.get(i, j) ? 255 : 0);

    // Any byte that is not 0 sets a pixel; a sub-matrix reads through its step.
    cv::Mat big(5, 40, CV_8UC1, cv::Scalar(0));
    // The values lie in the part cut out below, which starts at (1, 1): they arrive at (0, 0), (1,
    // 33) and (2, 1).
    big.at<uint8_t>(1, 1) = 1;
    big.at<uint8_t>(2, 34) = 128;
    big.at<uint8_t>(3, 2) = 255;
    IMGBIN back(7, 7);
    // The old pixels are all set, so the count of three further down also shows that none of them
    // survives the copy.
    back.fill(true);
    zk2IMGBIN(big(cv::Rect(1, 1, 34, 3)), back);
    ASSERT_EQ(back.rows(), 3);
    // Rows of 34 columns take two words, and the second uses just its two top bits. The mask
    // 0x3fffffff at the end covers the 30 bits after them.
    ASSERT_EQ(back.cols(), 34);
    int set = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 34; ++j) set += back.get(i, j);
    EXPECT_EQ(set, 3);
    EXPECT_TRUE(back.get(0, 0));
    EXPECT_TRUE(back.get(1, 33));
    EXPECT_TRUE(back.get(2, 1));
    // The unused low bits of each row's last word stay clear.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.row(i)[1] & 0x3fffffffu, 0u);
}

}  // namespace
