// The text-matrix reader on valid files (the layouts numpy and spreadsheets
// write, checked against values written by hand and against random
// matrices printed here), on a table of malformed ones (the line and the
// reason), at its caps, and the test for what looks like a matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "matrix_text.h"

namespace {

using cli::Failure;
using cli::looksLikeMatrixText;
using cli::readMatrixText;

// The name given here, "m.txt", is what the expected messages in the tests below begin with.
IMGFLT readText(const std::string& text) {
    std::istringstream in(text);
    return readMatrixText(in, "m.txt");
}

// The message of the Failure the text makes, or "no failure".
std::string refusal(const std::string& text) {
    // Only a Failure becomes text. An exception of another type leaves this function and fails the
    // test that called it, so it can't pass for a refusal.
    try {
        readText(text);
    } catch (const Failure& e) {
        return e.what();
    }
    return "no failure";
}

::testing::AssertionResult holds(const IMGFLT& m, const std::vector<std::vector<float>>& rows) {
    // The first expected row sets the width, so the rows of a table must all be equally long: the
    // loops below index each of them up to that width. No rows at all stand for a 0 x 0 matrix.
    const int expected_cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    // The size is compared first, because the loops run over m's own size and would read past the
    // end of a smaller table.
    if (m.rows() != static_cast<int>(rows.size()) || m.cols() != expected_cols) {
        return ::testing::AssertionFailure() << m.rows() << " x " << m.cols() << ", expected " << rows.size()
                                             << " x " << expected_cols;
    }
    // Values are compared exactly, since a float written in the table and one read from the text
    // should round alike. As -0 equals 0 in this comparison, the sign of a zero is not checked.
    for (int i = 0; i < m.rows(); ++i)
        for (int j = 0; j < m.cols(); ++j)
            if (m(i, j) != rows[i][j]) {
                return ::testing::AssertionFailure() << "(" << i << ", " << j << ") is " << m(i, j) << ", expected "
                                                     << rows[i][j];
            }
    return ::testing::AssertionSuccess();
}

TEST(MatrixText, ReadsTheLayoutsThatNumpyAndSpreadsheetsWrite) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::vector<float>> rows;
    };
    // Comment lines and blank lines add no row, wherever they stand: the case with both scattered
    // about still gives 2 x 2. The last field of the signs case, 0x10, must read as 16.
    const Case cases[] = {
        {"savetxt's default", "1.000000000000000000e+00 -2.500000000000000000e+00\n"
                              "2.500000000000000000e-01 4.000000000000000000e+00\n",
         {{1, -2.5f}, {0.25f, 4}}},
        {"commas with a header comment", "# a kernel\n1,-2.5,3\n0.25,4,-0.001\n", {{1, -2.5f, 3}, {0.25f, 4, -0.001f}}},
        {"tabs, integers", "1\t-2\t3\n0\t4\t0\n", {{1, -2, 3}, {0, 4, 0}}},
        {"runs of blanks, leading and trailing", "   1    2 \t\n\t3 4   \n", {{1, 2}, {3, 4}}},
        {"blanks around commas, CRLF", "1 , 2 ,3\r\n 4,5 , 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
        {"blank lines and comments anywhere", "\n# top\n\n1 2\n   # indented, 9 9 9\n\r\n3 4\n\n", {{1, 2}, {3, 4}}},
        {"no newline at the end", "1 2\n3 4", {{1, 2}, {3, 4}}},
        {"one number", "42\n", {{42}}},
        {"one long row", "1 2 3 4 5 6 7 8 9 10\n", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
        {"signs, exponents, hexadecimal", "+1 -0 1e3 0x10\n", {{1, -0.0f, 1000, 16}}},
        {"blanks inside a line of commas are dropped at the ends only", "1,\t2\t,3\n", {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(holds(readText(c.text), c.rows));
    }
}

TEST(MatrixText, RandomMatricesPrintedInEveryLayoutReadBackExactly) {
    // %.9g keeps every float exactly; the layouts are drawn at random per
    // line, as hand-edited files mix them.
    std::mt19937 random(7);
    // The order matters to the index drawn below: the first three separators are blanks alone, the
    // other five hold a comma.
    const char* const separators[] = {" ", "\t", "   ", ",", ", ", " ,", " , ", "\t,\t"};
    for (int trial = 0; trial < 40; ++trial) {
        const int rows = 1 + static_cast<int>(random() % 9);
        const int cols = 1 + static_cast<int>(random() % 9);
        std::uniform_real_distribution<float> value(-1e4f, 1e4f);
        std::vector<std::vector<float>> expected(rows, std::vector<float>(cols));
        std::string text;
        for (int i = 0; i < rows; ++i) {
            if (random() % 4 == 0) text += "# comment " + std::to_string(i) + "\n";
            if (random() % 4 == 0) text += " \t\n";
            // Commas and blanks do not mix as separators within one line.
            const bool commas = random() % 2 == 0;
            // With commas the index is 3 + 0..4, without them 0..2. A draw of 4 for a line of
            // commas gives index 7, a comma between tabs.
            const std::string separator = separators[(commas ? 3 : 0) + random() % (commas ? 5 : 3)];
            if (random() % 3 == 0) text += "  ";
            for (int j = 0; j < cols; ++j) {
                // About a third of the values are scaled to at most 0.01 in size, so that the text
                // also holds small numbers, which %g prints with an exponent below 1e-4. The
                // product is stored as a float before it is printed, so the text stands for
                // exactly the value expected.
                expected[i][j] = value(random) * (random() % 3 == 0 ? 1e-6f : 1.0f);
                char number[32];
                std::snprintf(number, sizeof number, "%.9g", static_cast<double>(expected[i][j]));
                // The separator goes between numbers only: a comma at either end of a line would
                // make an empty field, which the reader refuses.
                if (j > 0) text += separator;
                text += number;
            }
            text += random() % 2 ? "\r\n" : "\n";
        }
        // The trace holds the whole text, so a failing trial shows the layout that caused it.
        SCOPED_TRACE(text);
        EXPECT_TRUE(holds(readText(text), expected));
    }
}

TEST(MatrixText, MalformedFilesAreRefusedWithTheirLineAndReason) {
    const std::string field_cap = std::to_string(cli::kLongestMatrixField);
    // 1 with leading zeros: a number of the longest length taken.
    const std::string longest = std::string(cli::kLongestMatrixField - 1, '0') + "1";
    // The text is a std::string because one case holds a NUL: its constructor is given the length
    // 7, without which the text would end at the NUL.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a word", "1 2 3\n4 five 6\n", "m.txt line 2: 'five' is not a number"},
        {"a short row after comments", "# k\n1,2,3\n\n4,5\n",
         "m.txt line 4 has 2 numbers, but the first row has 3 numbers"},
        {"a long row", "1 2\n3 4 5\n", "m.txt line 2 has 3 numbers, but the first row has 2 numbers"},
        {"the count comes before a bad field of the same line", "1 2\n3 x 5\n",
         "m.txt line 2 has 3 numbers, but the first row has 2 numbers"},
        {"a row of one number after a longer one", "1 2\n3\n",
         "m.txt line 2 has 1 number, but the first row has 2 numbers"},
        {"an empty field", "1,,3\n", "m.txt line 1: '' is not a number"},
        {"a comma first", ",1\n", "m.txt line 1: '' is not a number"},
        {"a comma last", "1,2,\n", "m.txt line 1: '' is not a number"},
        {"blanks inside a comma-separated field", "1 2, 3\n", "m.txt line 1: '1 2' is not a number"},
        {"blanks inside a later field", "1, 2 3\n", "m.txt line 1: '2 3' is not a number"},
        {"a number with a tail", "1 2.5kg\n", "m.txt line 1: '2.5kg' is not a number"},
        {"a NUL inside a field, which once ended it", std::string("1 2\0 3\n", 7),
         "m.txt line 1: '2?' is not a number"},
        {"a control character quoted as ?", "1\x01 2\n", "m.txt line 1: '1?' is not a number"},
        {"past the range of a double", "1 1e999\n", "m.txt line 1: '1e999' is not a number"},
        {"only comments", "# nothing\n\n  # here\n", "m.txt: no numbers in the file"},
        {"empty", "", "m.txt: no numbers in the file"},
        {"the longest field is taken", longest + "\n", "no failure"},
        {"a field past the cap", "1 " + longest + "1\n",
         "m.txt line 1: a field longer than " + field_cap + " characters is not a number"},
        {"a comma-separated field past the cap, blanks inside", "1," + std::string(300, '2') + "   " +
                                                                    std::string(300, '3') + ",4\n",
         "m.txt line 1: a field longer than " + field_cap + " characters is not a number"},
        {"a first field past the cap, known at its comma", "\n" + std::string(300, '2') + " " +
                                                               std::string(300, '3') + ",4\n",
         "m.txt line 2: a field longer than " + field_cap + " characters is not a number"},
        {"blanks past the cap around fields are no part of them", "1," + std::string(2000, ' ') + "2" +
                                                                      std::string(2000, ' ') + "\n",
         "no failure"},
        {"blanks past the cap between words", "1" + std::string(2000, ' ') + "2\n", "no failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that must be read expect "no failure", the text that refusal gives when nothing is
        // thrown.
        EXPECT_EQ(refusal(c.text), c.message);
    }
}

TEST(MatrixText, RowsAndNumbersPastTheCapsAreRefusedAsTheyArrive) {
    // One row more than the cap, of one number each.
    std::string rows;
    // The loop includes the cap itself, so it makes cap + 1 rows, and the refusal must name line
    // cap + 1.
    for (int i = 0; i <= cli::kMostMatrixRows; ++i) rows += "1\n";
    EXPECT_EQ(refusal(rows), "m.txt line " + std::to_string(cli::kMostMatrixRows + 1) +
                                 ": too large a matrix: more than " + std::to_string(cli::kMostMatrixRows) + " rows");
    // Each row is two characters, "1" and the newline, so dropping the first two leaves exactly
    // the cap, which must still be read.
    EXPECT_EQ(readText(rows.substr(2)).rows(), cli::kMostMatrixRows);
}

TEST(MatrixText, WhatLooksLikeAMatrix) {
    struct Case {
        const char* what;
        std::string text;
        bool matrix;
    };
    // The first field after comments and blank lines decides alone: "1 x" looks like a matrix,
    // though the reader would refuse its second field, and the numbers on the line after a PNG
    // signature or "P2" don't help. The last two cases stand on both sides of the field cap: one
    // character more than it, and exactly as many.
    const Case cases[] = {
        {"numbers", "1 2\n", true},
        {"after comments and blank lines", "# a\n\n \t\n  -3.5,4\n", true},
        {"a first word that is a number", "1 x\n", true},
        {"a word first", "x 1\n", false},
        {"a comma first", ",1\n", false},
        {"only comments", "# 1 2\n", false},
        {"empty", "", false},
        {"a PNG signature", "\x89PNG\r\n\x1a\n1 2\n", false},
        {"a plain PGM", "P2\n2 1\n255\n1 2\n", false},
        {"the image library's text form", "IMGFLT 1 1\n1\n", false},
        {"a first number past the field cap", std::string(cli::kLongestMatrixField + 1, '1'), false},
        {"a number at the field cap", std::string(cli::kLongestMatrixField - 1, '0') + "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        EXPECT_EQ(looksLikeMatrixText(in), c.matrix);
    }
}

TEST(MatrixText, AFileThatCannotBeReadIsNoMatrix) {
    // A directory opens as a file, and its first read fails.
    const std::string folder = std::filesystem::temp_directory_path().string();
    // A string argument is taken as a path here, whereas the test above passes an open stream. A
    // failed read gives false, not an exception.
    EXPECT_FALSE(looksLikeMatrixText(folder));
    try {
        readMatrixText(folder, "folder");
        ADD_FAILURE() << "no Failure";
    } catch (const Failure& e) {
        // The message carries the second argument, "folder", and not the path that was opened.
        EXPECT_STREQ(e.what(), "cannot read folder");
    }
    // A path that doesn't exist behaves like the unreadable one: the test for a matrix says false,
    // and the reader throws a Failure.
    EXPECT_FALSE(looksLikeMatrixText(folder + "/no such file"));
    EXPECT_THROW(readMatrixText(folder + "/no such file", "missing"), Failure);
}

}  // namespace
