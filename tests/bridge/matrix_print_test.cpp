// zkImp: the text form of a matrix on standard output.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "bridge_support.h"

using namespace bridge_test;

namespace {

// Returns what zkImp writes between the two capture calls. Google Test allows one stdout capture
// at a time, so each must be closed before another starts.
std::string printed(const CvMat* matrix) {
    testing::internal::CaptureStdout();
    zkImp(matrix);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(MatrixPrint, RealMatrix) {
    OwnedMat matrix(cvCreateMat(2, 3, CV_32FC1));
    const float values[] = {0, 1, 2, 3.5f, -4, -100};
    // The flat copy fills the matrix row by row, because cvCreateMat leaves no gap between rows:
    // the second row starts at 3.5.
    std::copy(std::begin(values), std::end(values), matrix->data.fl);
    // The size line and a blank line come first, then one line per row, then a blank line. Numbers
    // are right-aligned in eight characters with three decimals and a space after: -100.000 fills
    // the width exactly, 3.500 gets three spaces.
    EXPECT_EQ(printed(matrix.get()), "2 3\n\n   0.000    1.000    2.000 \n   3.500   -4.000 -100.000 \n\n");
}

TEST(MatrixPrint, ComplexMatrixPrintsRealThenImaginary) {
    OwnedMat matrix(cvCreateMat(1, 1, CV_32FC2));
    matrix->data.fl[0] = 1;
    matrix->data.fl[1] = 2;
    // Both parts keep the width of eight, inside brackets and separated by a comma.
    EXPECT_EQ(printed(matrix.get()), "1 1\n\n(   1.000,   2.000) \n\n");
}

TEST(MatrixPrint, MatricesWithoutElementsPrintOnlyTheFrame) {
    OwnedMat no_rows(cvCreateMat(0, 4, CV_32FC1));
    // Three newlines: one ends the size line, one is the blank line after it, and one closes the
    // output.
    EXPECT_EQ(printed(no_rows.get()), "0 4\n\n\n");
    OwnedMat no_cols(cvCreateMat(2, 0, CV_32FC2));
    // Two more newlines than above, since each of the two rows still ends its line although it has
    // no elements.
    EXPECT_EQ(printed(no_cols.get()), "2 0\n\n\n\n\n");
}

TEST(MatrixPrint, SubRectangleViewPrintsItsOwnElements) {
    OwnedMat big(cvCreateMat(3, 4, CV_32FC1));
    cv::Mat all = cv::cvarrToMat(big.get());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) all.at<float>(i, j) = static_cast<float>(10 * i + j);
    CvMat view;
    cvGetSubRect(big.get(), &view, cvRect(1, 1, 2, 2));  // rows 1-2, columns 1-2
    // The view starts at 10 * 1 + 1 = 11. Its second row is 21, one full row of the big matrix
    // further on; reading straight on from 12 would give 13.
    EXPECT_EQ(printed(&view), "2 2\n\n  11.000   12.000 \n  21.000   22.000 \n\n");

    OwnedMat big_complex(cvCreateMat(2, 3, CV_32FC2));
    cv::Mat all_complex = cv::cvarrToMat(big_complex.get());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) all_complex.at<cv::Vec2f>(i, j) = cv::Vec2f(10.0f * i + j, -1.0f - j);
    // A view one element wide: consecutive elements lie 24 bytes apart, though each takes 8. The
    // imaginary part depends on the column alone, so both rows show -3.
    CvMat column;
    cvGetSubRect(big_complex.get(), &column, cvRect(2, 0, 1, 2));
    EXPECT_EQ(printed(&column), "2 1\n\n(   2.000,  -3.000) \n(  12.000,  -3.000) \n\n");
}

// Another element type prints its whole type word, then is reported; the
// line comes before the report whichever handler is in place.
TEST(MatrixPrint, OtherTypesPrintTheTypeWordAndAreReported) {
    const int types[] = {CV_64FC1, CV_8UC1, CV_32FC3};
    for (int type : types) {
        OwnedMat matrix(cvCreateMat(2, 2, type));
        cvSetZero(matrix.get());
        char expected[32];
        // The expectation uses the matrix's own type word, with the magic value and flags that
        // cvCreateMat put in. The text needs 18 bytes including the terminator, so it fits the
        // buffer.
        std::snprintf(expected, sizeof expected, "tipo==0x%08x\n", static_cast<unsigned>(matrix->type));
        for (ErroMode mode : kBothModes) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << modeName(mode));
            // The capture encloses the whole expectReport call and is closed before the next mode
            // opens its own.
            testing::internal::CaptureStdout();
            expectReport(mode, "Erro: Tipo nao implementado", [&] { zkImp(matrix.get()); });
            EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        }
    }
}

TEST(MatrixPrint, TypeWordIsPrintedWithEightHexDigits) {
    OwnedMat matrix(cvCreateMat(1, 1, CV_64FC1));
    CvMat bare = *matrix.get();
    // CV_64FC1 is depth 6 with one channel, which adds no channel bits, so the word is 6 and the
    // other seven digits must be printed as zeros.
    bare.type = CV_64FC1;  // no magic value nor flags: a small word
    for (ErroMode mode : kBothModes) {
        SCOPED_TRACE(modeName(mode));
        testing::internal::CaptureStdout();
        expectReport(mode, "Erro: Tipo nao implementado", [&] { zkImp(&bare); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "tipo==0x00000006\n");
    }
}

TEST(MatrixPrint, NullMatrixIsReportedWithoutOutput) {
    for (ErroMode mode : kBothModes) {
        SCOPED_TRACE(modeName(mode));
        testing::internal::CaptureStdout();
        // The message is the one for an unsupported type, but there is no type word to print, so
        // the output must stay empty.
        expectReport(mode, "Erro: Tipo nao implementado", [] { zkImp(nullptr); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}
