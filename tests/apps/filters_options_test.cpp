// ocelo conv, spomf, canny and gauss: the kernel files conv accepts (plain
// text matrices written by numpy, with the line of a malformed one), values
// that are not finite, optional outputs, and the arguments refused as
// usage errors.
#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Writes the matrix [[1, -2.5, 3], [0.25, 4, -1e-3]] as numpy.savetxt does.
const char* const kSavetxt = R"(
import sys
import numpy
m = numpy.array([[1, -2.5, 3], [0.25, 4, -1e-3]])
numpy.savetxt(sys.argv[1], m)
numpy.savetxt(sys.argv[2], m, delimiter=',', header='a kernel')
numpy.savetxt(sys.argv[3], m, fmt='%d', delimiter='\t')
)";

// Every file holds the same 2 x 3 kernel in another layout, and each is judged by the convolution
// it yields, so a value misread or put in the wrong place changes the result.
TEST(Conv, AcceptsPlainTextMatricesAsNumpyAndSpreadsheetsWriteThem) {
    ScratchDir dir;
    const Outcome written =
        python(kSavetxt, {dir.file("spaces.txt"), dir.file("commas.csv"), dir.file("tabs.dat")}, dir);
    ASSERT_EQ(written.status, 0) << describe(written);
    // Gathers the irregularities of files edited by hand: a comment, blank lines before and after
    // the data, a carriage return at a line end, and spaces on either side of a comma.
    std::ofstream(dir.file("handmade.csv")) << "# weights\n\n1, -2.5, 3\r\n0.25 ,4, -0.001\n\n";
    const IMGFLT image = [] {
        IMGFLT m(6, 7);
        // 37 leaves 4 on division by 11, so the values step through all of -5 ... 5 in a scattered
        // order: -5, -1, 3, -4 and so on. Both signs occur, and neighbours differ.
        for (int k = 0; k < m.total(); ++k) m.data()[k] = static_cast<float>((k * 37) % 11) - 5.0f;
        return m;
    }();
    imp(image, dir.file("image.img"));
    struct Case {
        const char* file;
        float kernel[2][3];
    };
    // The format %d cuts towards zero: -2.5 becomes -2, and 0.25 and -0.001 both become 0.
    const Case cases[] = {
        {"spaces.txt", {{1, -2.5f, 3}, {0.25f, 4, -1e-3f}}},
        {"commas.csv", {{1, -2.5f, 3}, {0.25f, 4, -1e-3f}}},
        {"tabs.dat", {{1, -2, 3}, {0, 4, 0}}},  // written as integers
        {"handmade.csv", {{1, -2.5f, 3}, {0.25f, 4, -1e-3f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Mode f asks for the full result, 6 + 2 - 1 = 7 rows by 7 + 3 - 1 = 9 columns. The .img
        // file keeps the floats unrounded.
        const Outcome run = ocelo({"conv", dir.file("image.img"), dir.file(c.file), "--mode", "f", "--out",
                                   dir.file("result.img")},
                                  dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        IMGFLT result;
        le(result, dir.file("result.img"));
        ASSERT_EQ(result.rows(), 7);
        ASSERT_EQ(result.cols(), 9);
        // The full sum, straight from its definition in double precision.
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 9; ++j) {
                double sum = 0;
                for (int m = 0; m < 2; ++m)
                    for (int n = 0; n < 3; ++n) {
                        // The image is read backwards from (i, j), as convolution demands, and
                        // places outside it count as zero. At (0, 1) the sum is 1 * image(0, 1) -
                        // 2.5 * image(0, 0) = -1 + 12.5 = 11.5.
                        const int r = i - m, s = j - n;
                        if (r >= 0 && r < 6 && s >= 0 && s < 7) sum += double(c.kernel[m][n]) * image(r, s);
                    }
                // The smallest weight, -0.001, adds up to 0.005 to a sum, fifty times the
                // tolerance, so losing its exponent or dropping it would be noticed.
                EXPECT_NEAR(result(i, j), sum, 1e-4) << i << "," << j;
            }
    }
}

struct Refused {
    const char* why;
    const char* content;  // of the kernel file
    // All of these must occur in the first line of standard error.
    std::vector<std::string> words;
};

const Refused kRefused[] = {
    {"a field that is not a number", "1 2 3\n4 five 6\n", {"kernel.txt line 2", "'five' is not a number"}},
    {"a short row after comments", "# k\n1,2,3\n\n4,5\n", {"kernel.txt line 4", "has 2 numbers", "first row has 3"}},
    {"an empty field", "1,,3\n", {"kernel.txt line 1", "'' is not a number"}},
    {"NaN", "1 2\n3 nan\n", {"kernel.txt", "NaN at row 1, column 1"}},
    {"infinity", "inf 2\n3 4\n", {"kernel.txt", "inf at row 0, column 0"}},
    {"minus infinity", "1 2 3\n4 5 -inf\n", {"kernel.txt", "-inf at row 1, column 2"}},
};

TEST(Conv, RefusesMalformedKernelsAndValuesThatAreNotFinite) {
    ScratchDir dir;
    imp(roughGrey(10, 12, 1), dir.file("image.pgm"));
    for (const Refused& r : kRefused) {
        SCOPED_TRACE(r.why);
        // Opening the stream empties the file left by the case before, and the temporary is closed
        // before the program reads it.
        std::ofstream(dir.file("kernel.txt")) << r.content;
        // conv and spomf must refuse the same kernels in the same words.
        for (const char* command : {"conv", "spomf"}) {
            const Outcome run = ocelo({command, dir.file("image.pgm"), dir.file("kernel.txt")}, dir);
            // The arguments are well formed and the fault lies in a file's content, hence status 1
            // and not the 2 of usage errors.
            EXPECT_EQ(run.status, 1) << describe(run);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(holdsAll(firstLine(run.err), r.words)) << run.err;
        }
    }
    // A float image file of the library holding NaN is refused the same way.
    IMGFLT values(3, 4);
    values.fill(1.0f);
    // Here the bad value is in the first operand, where the kernels above were the second. The
    // other elements are 1, so only one place can be named.
    values(2, 1) = NAN;
    imp(values, dir.file("values.img"));
    const Outcome run = ocelo({"conv", dir.file("values.img"), dir.file("image.pgm")}, dir);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_TRUE(holdsAll(run.err, {"values.img", "NaN at row 2, column 1"})) << run.err;
}

TEST(Conv, OutIsOptionalAndTheSummaryIsTheSame) {
    ScratchDir dir;
    imp(roughGrey(10, 12, 1), dir.file("a.pgm"));
    imp(roughGrey(10, 12, 2), dir.file("b.pgm"));
    for (const char* command : {"conv", "spomf"}) {
        SCOPED_TRACE(command);
        // Run first, while r.img does not yet exist in the first round.
        const Outcome without = ocelo({command, dir.file("a.pgm"), dir.file("b.pgm")}, dir);
        const Outcome with = ocelo({command, dir.file("a.pgm"), dir.file("b.pgm"), "--out", dir.file("r.img")}, dir);
        ASSERT_EQ(without.status, 0) << describe(without);
        ASSERT_EQ(with.status, 0) << describe(with);
        EXPECT_EQ(without.out, with.out);
        // The six fields are rows, columns, least value, greatest value, and the row and column of
        // the greatest. at(0) throws if nothing was printed.
        EXPECT_EQ(without.rows().at(0).size(), 6u);
    }
}

// Arguments whose values are out of range, refused with status 2 and a message that states the
// range.
struct Usage {
    std::vector<std::string> args;  // after the image
    const char* command;
    std::vector<std::string> words;
};

TEST(Filters, ArgumentsTheLibraryWouldRejectAreUsageErrors) {
    ScratchDir dir;
    imp(roughGrey(20, 30, 1), dir.file("image.pgm"));
    const std::string out = dir.file("out.pgm");
    // The apertures cover an even number and an odd one on either side of the range. A sigma of 0
    // is refused although the message begins the range there, so the lower bound is not included.
    // The words for 1e9 check that the value is repeated as it was typed.
    const Usage cases[] = {
        {{"--low", "1", "--high", "2", "--aperture", "4"}, "canny", {"--aperture must be 3, 5 or 7, not 4"}},
        {{"--low", "1", "--high", "2", "--aperture", "9"}, "canny", {"--aperture must be 3, 5 or 7, not 9"}},
        {{"--low", "1", "--high", "2", "--aperture", "1"}, "canny", {"--aperture must be 3, 5 or 7, not 1"}},
        {{"--sigma", "1e9", "--out", out}, "gauss", {"--sigma must lie in 0 ... 1000", "1e9"}},
        {{"--sigma", "0", "--out", out}, "gauss", {"--sigma must lie in 0 ... 1000"}},
        {{"--sigma", "-2", "--out", out}, "gauss", {"--sigma must lie in 0 ... 1000"}},
    };
    for (const Usage& u : cases) {
        SCOPED_TRACE(u.words[0]);
        std::vector<std::string> args{u.command, dir.file("image.pgm")};
        args.insert(args.end(), u.args.begin(), u.args.end());
        const Outcome run = ocelo(args, dir);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), u.words)) << run.err;
    }
    // The other half of the rule: all three permitted apertures must pass, so a check that is too
    // strict fails here.
    for (const char* aperture : {"3", "5", "7"}) {
        const Outcome run = ocelo({"canny", dir.file("image.pgm"), "--low", "100", "--high", "300", "--aperture",
                                   aperture},
                                  dir);
        EXPECT_EQ(run.status, 0) << aperture << "\n" << describe(run);
    }
}

TEST(Gauss, PrintsTheResultsSizeAndKindLikeTheOthers) {
    ScratchDir dir;
    imp(roughGrey(20, 30, 1), dir.file("image.pgm"));
    const Outcome plain = ocelo({"gauss", dir.file("image.pgm"), "--sigma", "2", "--out", dir.file("o.pgm")}, dir);
    ASSERT_EQ(plain.status, 0) << describe(plain);
    // Only size and kind are printed, without the extremes conv gives.
    EXPECT_EQ(plain.out, "20 30 grey\n");
    const Outcome pretty =
        ocelo({"gauss", dir.file("image.pgm"), "--sigma", "2", "--out", dir.file("o.pgm"), "--pretty"}, dir);
    ASSERT_EQ(pretty.status, 0) << describe(pretty);
    // With --pretty a heading is added and the numbers are set flush right under it, with two
    // spaces between columns.
    EXPECT_EQ(pretty.out, "rows  cols  kind\n  20    30  grey\n");
}

// The expected text is put together from single runs, each line with its file's name and a space
// before it. Naming box.pgm twice shows that repeated images are neither dropped nor moved
// together.
TEST(Canny, SeveralImagesAreReportedInOrder) {
    ScratchDir dir;
    IMGGRY box = flatGrey(40, 50, 30);
    for (int i = 10; i < 30; ++i)
        for (int j = 10; j < 40; ++j) box(i, j) = 220;
    imp(box, dir.file("box.pgm"));
    // A flat picture has no edges, so its line differs from those on both sides and a change of
    // order would show.
    imp(flatGrey(30, 30, 10), dir.file("flat.pgm"));
    const std::vector<std::string> thresholds{"--low", "50", "--high", "150"};
    std::string expected;
    for (const char* f : {"box.pgm", "flat.pgm", "box.pgm"}) {
        std::vector<std::string> args{"canny", dir.file(f)};
        args.insert(args.end(), thresholds.begin(), thresholds.end());
        expected += dir.file(f) + " " + ocelo(args, dir).out;
    }
    // {} stands for the image's name without directory and extension: box.pgm gives edges-box.pbm,
    // read back below. The second box.pgm writes to that same name.
    std::vector<std::string> args{"canny", dir.file("box.pgm"), dir.file("flat.pgm"), dir.file("box.pgm"),
                                  "--out", dir.file("edges-{}.pbm")};
    args.insert(args.end(), thresholds.begin(), thresholds.end());
    const Outcome run = ocelo(args, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, expected);
    IMGBIN edges;
    le(edges, dir.file("edges-box.pbm"));
    EXPECT_EQ(edges.rows(), 40);
}

}  // namespace
