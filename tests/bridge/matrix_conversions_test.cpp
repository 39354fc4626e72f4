// Float, complex and grey images to and from CvMat.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <complex>
#include <string>

#include "bridge_support.h"

using namespace bridge_test;

namespace {

using cpx = std::complex<float>;

// The values are multiples of 0.25, which float holds exactly, so the tests can compare with
// EXPECT_EQ and need no tolerance. Position (1,2) gives 0.5 * 12 - 3.25 = 2.75 and (0,0) gives
// -3.25, so both signs occur.
float floatAt(int i, int j) { return 0.5f * static_cast<float>(10 * i + j) - 3.25f; }
// The imaginary part is derived from the real one: (1,2) gives 2.75 and -4.5. The two would be
// equal at 1/3, which no multiple of 0.25 reaches, so swapped parts show at any position.
cpx complexAt(int i, int j) { return cpx(floatAt(i, j), -2.0f * floatAt(i, j) + 1.0f); }

IMGFLT floatImage(int rows, int cols) {
    IMGFLT image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = floatAt(i, j);
    return image;
}

IMGCPX complexImage(int rows, int cols) {
    IMGCPX image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = complexAt(i, j);
    return image;
}

// CV_MAT_TYPE strips the magic value and the continuity flag, leaving depth and channels to
// compare. The ASSERT returns from this helper alone; the calling test continues with its next
// statement.
void expectMat(const CvMat* matrix, int rows, int cols, int type) {
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->rows, rows);
    EXPECT_EQ(matrix->cols, cols);
    EXPECT_EQ(CV_MAT_TYPE(matrix->type), type);
}

}  // namespace

// --- New matrices --------------------------------------------------------

TEST(ImageToNewMat, FloatValues) {
    const IMGFLT image = floatImage(3, 4);
    OwnedMat matrix(IMGFLT2zk(image));
    expectMat(matrix.get(), 3, 4, CV_32FC1);
    // cvarrToMat builds a header over the same data without copying, so the view is valid while
    // the matrix lives. Declaring it after the matrix gets it destroyed first.
    const cv::Mat view = cv::cvarrToMat(matrix.get());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(view.at<float>(i, j), floatAt(i, j)) << i << "," << j;
}

TEST(ImageToNewMat, ComplexValuesRealPartFirst) {
    const IMGCPX image = complexImage(2, 3);
    OwnedMat matrix(IMGCPX2zk(image));
    expectMat(matrix.get(), 2, 3, CV_32FC2);
    const cv::Mat view = cv::cvarrToMat(matrix.get());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            // A CV_32FC2 element is two floats side by side, so index 0 is the one stored first.
            const cv::Vec2f element = view.at<cv::Vec2f>(i, j);
            EXPECT_EQ(element[0], complexAt(i, j).real()) << i << "," << j;
            EXPECT_EQ(element[1], complexAt(i, j).imag()) << i << "," << j;
        }
}

TEST(ImageToNewMat, GreyBytesBecomeFloatsOfTheSameValue) {
    IMGGRY image(2, 3);
    // 127 and 128 lie on either side of the signed byte limit: read as signed, 128 would become
    // -128 and 255 would become -1.
    const uint8_t bytes[2][3] = {{0, 1, 127}, {128, 254, 255}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) image(i, j) = bytes[i][j];
    OwnedMat matrix(IMGGRY2CvMat(image));
    expectMat(matrix.get(), 2, 3, CV_32FC1);
    const cv::Mat view = cv::cvarrToMat(matrix.get());
    // A literal expectation, independent of the cast in the loop below: 255 stays 255 and is not
    // scaled to 1.
    EXPECT_EQ(view.at<float>(1, 2), 255.0f);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(view.at<float>(i, j), static_cast<float>(bytes[i][j])) << i << "," << j;
}

TEST(ImageToNewMat, EmptyImagesGiveMatricesOfTheirSize) {
    // No rows, no columns, and neither. In the first two the non-zero dimension has to survive: 0
    // x 4 must not turn into 0 x 0.
    const int sizes[][2] = {{0, 4}, {3, 0}, {0, 0}};
    for (const auto& size : sizes) {
        const int rows = size[0], cols = size[1];
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        OwnedMat real(IMGFLT2zk(IMGFLT(rows, cols)));
        expectMat(real.get(), rows, cols, CV_32FC1);
        OwnedMat complex(IMGCPX2zk(IMGCPX(rows, cols)));
        expectMat(complex.get(), rows, cols, CV_32FC2);
        OwnedMat grey(IMGGRY2CvMat(IMGGRY(rows, cols)));
        expectMat(grey.get(), rows, cols, CV_32FC1);
    }
}

// --- Reading a matrix ----------------------------------------------------

TEST(MatToImage, FloatAndComplexRoundTrip) {
    // The temporary image is gone at the end of this statement, so the read below depends on the
    // matrix holding its own copy of the pixels.
    OwnedMat real(IMGFLT2zk(floatImage(3, 5)));
    // The target starts smaller than the 3 x 5 matrix, so the conversion has to enlarge it.
    IMGFLT float_back(1, 1);
    zk2IMGFLT(real.get(), float_back);
    EXPECT_TRUE(samePixels(float_back, floatImage(3, 5)));

    OwnedMat complex(IMGCPX2zk(complexImage(4, 2)));
    // Here the target starts larger than the 4 x 2 matrix in both directions, so the conversion
    // has to shrink it.
    IMGCPX complex_back(7, 7);
    zk2IMGCPX(complex.get(), complex_back);
    EXPECT_TRUE(samePixels(complex_back, complexImage(4, 2)));
}

// A view into a larger matrix has a step longer than its rows and no
// continuity flag; it converts to the view's elements only.
TEST(MatToImage, SubRectangleViewsReadThroughTheStep) {
    // The window covers rows 1-2 and columns 2-4, so its first element is floatAt(1, 2) = 2.75. A
    // row of the float view takes 12 bytes, but the next one begins 28 bytes on, the step of the
    // seven-column matrix.
    const cv::Rect window(2, 1, 3, 2);  // x, y, width, height
    OwnedMat big_real(cvCreateMat(4, 7, CV_32FC1));
    OwnedMat big_complex(cvCreateMat(4, 7, CV_32FC2));
    // These headers share the data of the two matrices, so the values written through them below
    // are what the views read.
    cv::Mat real_all = cv::cvarrToMat(big_real.get());
    cv::Mat complex_all = cv::cvarrToMat(big_complex.get());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 7; ++j) {
            real_all.at<float>(i, j) = floatAt(i, j);
            complex_all.at<cv::Vec2f>(i, j) = cv::Vec2f(complexAt(i, j).real(), complexAt(i, j).imag());
        }
    CvMat real_view, complex_view;
    // cvGetSubRect fills in the caller's header and points it into the big matrix, copying no
    // elements. The big matrix must therefore outlive the view.
    cvGetSubRect(big_real.get(), &real_view, cvRect(window.x, window.y, window.width, window.height));
    cvGetSubRect(big_complex.get(), &complex_view, cvRect(window.x, window.y, window.width, window.height));
    // Guards the test's own premise: with a continuous view there would be no gap between rows to
    // step over.
    ASSERT_FALSE(CV_IS_MAT_CONT(real_view.type));

    IMGFLT real;
    zk2IMGFLT(&real_view, real);
    // The expected values come from OpenCV's own window on the same data, not from the conversion
    // being tested.
    const cv::Mat real_expected = real_all(window);
    // The sizes are asserted, not just expected, because the loops below index the image up to the
    // window's size.
    ASSERT_EQ(real.rows(), window.height);
    ASSERT_EQ(real.cols(), window.width);
    for (int i = 0; i < window.height; ++i)
        for (int j = 0; j < window.width; ++j) EXPECT_EQ(real(i, j), real_expected.at<float>(i, j)) << i << "," << j;

    IMGCPX complex;
    zk2IMGCPX(&complex_view, complex);
    const cv::Mat complex_expected = complex_all(window);
    ASSERT_EQ(complex.rows(), window.height);
    ASSERT_EQ(complex.cols(), window.width);
    for (int i = 0; i < window.height; ++i)
        for (int j = 0; j < window.width; ++j) {
            const cv::Vec2f element = complex_expected.at<cv::Vec2f>(i, j);
            EXPECT_EQ(complex(i, j), cpx(element[0], element[1])) << i << "," << j;
        }
}

// Only the element type of the type word counts: not the magic value nor the
// continuity flag.
TEST(MatToImage, FlagBitsOfTheTypeWordAreIgnored) {
    OwnedMat matrix(IMGFLT2zk(floatImage(2, 3)));
    // In turn: the word as created, the same without the continuity flag, and the bare element
    // type with neither magic value nor flag.
    const int flag_words[] = {matrix->type, matrix->type & ~CV_MAT_CONT_FLAG, CV_32FC1};
    for (int type_word : flag_words) {
        SCOPED_TRACE(testing::Message() << "type word 0x" << std::hex << type_word);
        // The copied header points to the same elements. Altering the copy leaves the word of the
        // matrix that owns them as it was created.
        CvMat header = *matrix.get();
        header.type = type_word;
        IMGFLT image;
        zk2IMGFLT(&header, image);
        EXPECT_TRUE(samePixels(image, floatImage(2, 3)));
    }
}

TEST(MatToImage, EmptyMatricesGiveEmptyImagesOfTheirSize) {
    OwnedMat real(cvCreateMat(0, 4, CV_32FC1));
    OwnedMat complex(cvCreateMat(3, 0, CV_32FC2));
    // Both targets start with four pixels, so a conversion that returned early on an empty matrix
    // would leave 2 x 2 behind and fail the checks.
    IMGFLT float_image(2, 2);
    IMGCPX complex_image(2, 2);
    zk2IMGFLT(real.get(), float_image);
    zk2IMGCPX(complex.get(), complex_image);
    EXPECT_EQ(float_image.rows(), 0);
    EXPECT_EQ(float_image.cols(), 4);
    EXPECT_EQ(complex_image.rows(), 3);
    EXPECT_EQ(complex_image.cols(), 0);
}

namespace {

// A matrix of another element type (type < 0: no matrix at all).
struct BadMatrix {
    const char* what;
    int type;
};

// Runs one refused conversion under both error modes and checks that the report appears and the
// target keeps its pixels. Image is deduced from `before` and must agree with the signature of
// `read`, so a reader for the other image type does not compile.
template <class Image>
void expectMatRefused(const BadMatrix& bad, const Image& before, void (*read)(const CvMat*, Image&)) {
    SCOPED_TRACE(bad.what);
    for (ErroMode mode : kBothModes) {
        SCOPED_TRACE(modeName(mode));
        // The matrix is 3 x 5 while the callers pass 2 x 2 images, so the target's size does not
        // match the refused matrix by chance.
        OwnedMat matrix(bad.type < 0 ? nullptr : cvCreateMat(3, 5, bad.type));
        if (matrix.get()) cvSet(matrix.get(), cvScalarAll(1));
        // A fresh copy for each mode, so a change made under the first mode cannot carry over into
        // the second.
        Image image = before;
        expectReport(mode, "Erro: Tipo de matriz invalido", [&] { read(matrix.get(), image); });
        EXPECT_TRUE(samePixels(image, before)) << "image changed";
    }
}

}  // namespace

TEST(MatToImage, FloatRefusesAnotherElementType) {
    // The cases differ from CV_32FC1 in separate ways: CV_32FC2 in channels, CV_64FC1 in depth,
    // and CV_32SC1 in kind of number although its elements are also 4 bytes.
    const BadMatrix cases[] = {
        {"CV_32FC2", CV_32FC2}, {"CV_64FC1", CV_64FC1}, {"CV_8UC1", CV_8UC1},
        {"CV_32SC1", CV_32SC1}, {"null matrix", -1},
    };
    for (const BadMatrix& bad : cases) expectMatRefused(bad, floatImage(2, 2), &zk2IMGFLT);
}

TEST(MatToImage, ComplexRefusesAnotherElementType) {
    // One channel too few, the right two channels with a wider depth, and one channel too many, so
    // both depth and channel count have to be checked.
    const BadMatrix cases[] = {
        {"CV_32FC1", CV_32FC1}, {"CV_64FC2", CV_64FC2}, {"CV_32FC3", CV_32FC3}, {"null matrix", -1},
    };
    for (const BadMatrix& bad : cases) expectMatRefused(bad, complexImage(2, 2), &zk2IMGCPX);
}
