// --mask-image: the exact masked rule (zkNCCMascara, zkMultNCCMascara),
// on the 8-bit and the float path, beside --mask's rule; its errors.
#include <opencv2/imgcodecs.hpp>

#include "common/match_search.h"
#include "apps/cli_support.h"

namespace {

using namespace clitest;

// The side works only for templates of at least 8 by 8, where the four corner squares stay apart.
// A 17 x 15 template then loses 4 * 16 = 64 of its 255 pixels, and a 13 x 13 one keeps 105 of 169.
constexpr int kCorner = 4;  // the masked corners' side

// Indexes count from 0 inside the template. With 17 rows, rows 0 to 3 are top and 13 to 16 are
// bottom; a pixel must also lie in an outer column band, so the middle of each edge stays
// unmasked.
bool inCorner(int i, int j, int rows, int cols) {
    const bool top = i < kCorner, bottom = i >= rows - kCorner, left = j < kCorner, right = j >= cols - kCorner;
    return (top || bottom) && (left || right);
}

// The template cut from the scene with its corners filled with junk, the
// mask that leaves them out, and the template --mask takes (corners 0).
struct Masked {
    // The scene must stay declared before templ: members are initialised in declaration order, and
    // the constructor cuts templ out of the scene.
    IMGGRY scene = roughGrey(90, 110, 21);
    IMGGRY templ, mask, zeroed;

    Masked(int top, int left, int rows, int cols) : templ(cut(scene, top, left, rows, cols)) {
        mask = flatGrey(rows, cols, 255);
        zeroed = templ;
        const IMGGRY junk = roughGrey(rows, cols, 77);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                if (!inCorner(i, j, rows, cols)) continue;
                // The junk comes from another seed and is inverted, so the corners disagree with
                // the scene under them. A rule that let them count could not reach a score of 1 at
                // the true place. The result stays within 0 to 255, so the cast loses nothing.
                templ(i, j) = static_cast<uint8_t>(255 - junk(i, j));
                mask(i, j) = 0;
                zeroed(i, j) = 0;
            }
    }
};

// The float path's copy of an 8-bit picture: 16 bits a sample.
void write16(const IMGGRY& grey, const std::string& name) {
    cv::Mat deep(grey.rows(), grey.cols(), CV_16U);
    // The largest sample is 255 * 250 + 7 = 63757, which fits in 16 bits. Normalised correlation
    // ignores a positive gain and an offset, so the deep picture must match at the same place with
    // the same score as the 8-bit one.
    for (int i = 0; i < grey.rows(); ++i)
        for (int j = 0; j < grey.cols(); ++j) deep.at<uint16_t>(i, j) = static_cast<uint16_t>(grey(i, j) * 250 + 7);
    // OpenCV takes the format from the name's extension, so callers pass a .png name, a format
    // that keeps 16 bits a sample.
    cv::imwrite(name, deep);
}

// Fields are read as row, column, score and, for multncc, the template's index. An ncc row has its
// template set to 0 without touching a fourth field. The score is cast because a brace list does
// not accept a narrowing from double to float.
std::vector<CASAMENTO> parsed(const Outcome& run, bool with_template) {
    std::vector<CASAMENTO> found;
    for (const auto& f : run.rows()) {
        found.push_back({toDouble(f[0]), toDouble(f[1]), static_cast<float>(toDouble(f[2])),
                         with_template ? toInt(f[3]) : 0});
    }
    return found;
}

// Order matters here: entry k is compared with entry k. A difference in length returns from this
// helper before the loop can index past the shorter list, but the calling test goes on. Positions
// must be equal, while scores may differ by 1e-6, which covers the rounding of the printed
// decimals.
void expectSame(const std::vector<CASAMENTO>& got, const std::vector<CASAMENTO>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].row, expected[k].row);
        EXPECT_EQ(got[k].col, expected[k].col);
        EXPECT_NEAR(got[k].score, expected[k].score, 1e-6);
        EXPECT_EQ(got[k].templ, expected[k].templ);
    }
}

TEST(MaskImage, AMaskedTemplateIsFoundWithScoreOneWhereMaskIsNot) {
    ScratchDir dir;
    const Masked m(30, 50, 17, 15);  // anchor (38, 57)
    imp(m.scene, dir.file("scene.pgm"));
    imp(m.templ, dir.file("templ.pgm"));
    zkImp(m.mask, dir.file("mask.png"));
    imp(m.zeroed, dir.file("zeroed.pgm"));
    write16(m.scene, dir.file("scene16.png"));
    write16(m.templ, dir.file("templ16.png"));
    struct Case {
        const char* what;
        const char *scene, *templ;
        bool real;
    };
    // The third case mixes scales: the scene holds 250 * g + 7 where the template holds g. The
    // expected score is still 1, since gain and offset cancel out.
    for (const Case& c : {Case{"8-bit", "scene.pgm", "templ.pgm", false},
                          Case{"float", "scene16.png", "templ16.png", true},
                          Case{"float scene, 8-bit template", "scene16.png", "templ.pgm", true}}) {
        SCOPED_TRACE(c.what);
        const Outcome run = ocelo(
            {"ncc", dir.file(c.scene), dir.file(c.templ), "--mask-image", dir.file("mask.png"), "--top", "3"}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::vector<CASAMENTO> got = parsed(run, false);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].row, 38);
        EXPECT_EQ(got[0].col, 57);
        EXPECT_NEAR(got[0].score, 1.0, 1e-4);
        IMGFLT scores;
        // The expected list comes from calling the library directly. For the float path the
        // pictures are read back from the very files the program was given, so both sides start
        // from the same samples.
        if (c.real) {
            IMGFLT scene, templ;
            zkLeValores(scene, dir.file(c.scene));
            zkLeValores(templ, dir.file(c.templ));
            scores = zkNCCMascara(scene, templ, m.mask);
        } else {
            scores = zkNCCMascara(m.scene, m.templ, m.mask);
        }
        // The search takes the template's rows and columns, the length of the list (the 3 given to
        // --top) and whether to rank by modulus. These must follow the command line above, or the
        // lists differ for no fault of the program.
        expectSame(got, zkCasamentos(scores, testcommon::searchFor(17, 15, 3, false)));
    }
    // Today's rule counts the whole window: the same match scores below 1.
    const Outcome old_rule = ocelo({"ncc", dir.file("scene.pgm"), dir.file("zeroed.pgm"), "--mask", "--top", "1"}, dir);
    ASSERT_EQ(old_rule.status, 0) << describe(old_rule);
    EXPECT_LT(toDouble(old_rule.rows()[0][2]), 0.99) << old_rule.out;
}

TEST(MaskImage, MultnccScoresEveryTemplateUnderTheMask) {
    ScratchDir dir;
    const Masked m(20, 30, 13, 13);
    IMGGRY scene = m.scene;
    // A second template, pasted inverted elsewhere: --abs finds it with a
    // negative score.
    IMGGRY second = cut(scene, 55, 70, 13, 13);
    // The patch covers rows 55 to 67 and columns 70 to 82, clear of the first template's window at
    // rows 20 to 32 and columns 30 to 42, so the first match stays intact.
    paste(scene, second, 55, 70, true);
    // The corners are spoiled only after the paste. Done earlier, the scene would receive the same
    // spoiled corners inverted, and the second template would match even with the whole window
    // counted.
    for (int i = 0; i < 13; ++i)
        for (int j = 0; j < 13; ++j)
            if (inCorner(i, j, 13, 13)) second(i, j) = 3;
    imp(scene, dir.file("scene.pgm"));
    imp(m.templ, dir.file("a.pgm"));
    imp(second, dir.file("b.pgm"));
    imp(m.mask, dir.file("mask.pgm"));
    write16(scene, dir.file("scene16.png"));
    write16(m.templ, dir.file("a16.png"));
    write16(second, dir.file("b16.png"));
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "float" : "8-bit");
        const std::string s = dir.file(real ? "scene16.png" : "scene.pgm");
        const std::string a = dir.file(real ? "a16.png" : "a.pgm"), b = dir.file(real ? "b16.png" : "b.pgm");
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(absolute ? "--abs" : "signed");
            std::vector<std::string> args{"multncc", s, a, b, "--mask-image", dir.file("mask.pgm"), "--top", "5"};
            if (absolute) args.push_back("--abs");
            const Outcome run = ocelo(args, dir);
            ASSERT_EQ(run.status, 0) << describe(run);
            IMGFLT best;
            IMGSHT which;
            std::vector<CASAMENTO> expected;
            if (real) {
                IMGFLT image, pa, pb;
                zkLeValores(image, s);
                zkLeValores(pa, a);
                zkLeValores(pb, b);
                I3DFLT stack(2, 13, 13);
                // Slices follow the order of the templates on the command line, because the index
                // printed for a match is compared with the slice number: a is 0 and b is 1.
                stack(0) = pa;
                stack(1) = pb;
                zkMultNCCMascara(image, stack, m.mask, best, which, absolute);
                expected = zkCasamentos(best, which, testcommon::searchFor(13, 13, 5, absolute));
                if (absolute) zkSinaisCasamentos(image, stack, m.mask, expected);
            } else {
                I3DGRY stack(2, 13, 13);
                stack(0) = m.templ;
                stack(1) = second;
                zkMultNCCMascara(scene, stack, m.mask, best, which, absolute);
                expected = zkCasamentos(best, which, testcommon::searchFor(13, 13, 5, absolute));
                // Ranking by modulus still has to end in signed scores, since the program prints
                // about -1 for the inverted copy. This step completes the expected list before the
                // comparison.
                if (absolute) zkSinaisCasamentos(scene, stack, m.mask, expected);
            }
            const std::vector<CASAMENTO> got = parsed(run, true);
            expectSame(got, expected);
            ASSERT_GE(got.size(), 2u);
            // The anchor is the window's centre: 20 + 6 = 26 and 30 + 6 = 36. The inverted copy is
            // likewise at 55 + 6 = 61 and 70 + 6 = 76, and is looked for only with --abs.
            EXPECT_EQ(got[0].row, 26);
            EXPECT_EQ(got[0].col, 36);
            if (absolute) {
                EXPECT_EQ(got[1].row, 61);
                EXPECT_EQ(got[1].col, 76);
                EXPECT_NEAR(got[1].score, -1.0, 1e-4);
                EXPECT_EQ(got[1].templ, 1);
            }
        }
    }
}

TEST(MaskImage, ErrorsAreToldInEnglish) {
    ScratchDir dir;
    imp(roughGrey(40, 50, 1), dir.file("scene.pgm"));
    imp(roughGrey(9, 7, 2), dir.file("t.pgm"));
    imp(roughGrey(9, 7, 3), dir.file("u.pgm"));
    // The wrong mask is the template's size transposed. Both have 63 pixels, so comparing pixel
    // counts would let it through; rows and columns must each be checked.
    imp(flatGrey(7, 9, 255), dir.file("wrong.pgm"));
    imp(flatGrey(9, 7, 255), dir.file("mask.pgm"));
    const std::string scene = dir.file("scene.pgm"), t = dir.file("t.pgm"), u = dir.file("u.pgm");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 1 goes with files that are absent or do not fit together, status 2 with options that
    // contradict each other. The clash of the two mask options is tried in both orders, so the
    // answer may not depend on which comes first.
    const Case cases[] = {
        {{"ncc", scene, t, "--mask-image", dir.file("wrong.pgm")},
         1,
         "ocelo ncc: the mask image " + dir.file("wrong.pgm") +
             " is 7 x 9, not the template's size (9 x 7, rows x columns)"},
        {{"multncc", scene, t, u, "--mask-image", dir.file("wrong.pgm")},
         1,
         "ocelo multncc: the mask image " + dir.file("wrong.pgm") +
             " is 7 x 9, not the templates' size (9 x 7, rows x columns)"},
        {{"ncc", scene, t, "--mask", "--mask-image", dir.file("mask.pgm")},
         2,
         "ocelo ncc: --mask and --mask-image are two rules for masked templates: give one of them"},
        {{"multncc", scene, t, u, "--mask-image", dir.file("mask.pgm"), "--mask"},
         2,
         "ocelo multncc: --mask and --mask-image are two rules for masked templates: give one of them"},
        {{"ncc", scene, t, "--mask-image", dir.file("absent.pgm")},
         1,
         "ocelo ncc: no such file: " + dir.file("absent.pgm")},
        {{"ncc", scene, t, "--mask-image", dir.file("mask.pgm"), "--out", dir.file("mask.pgm")},
         2,
         "ocelo ncc: "},  // an output over an input, the mask image among them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = ocelo(c.args, dir);
        EXPECT_EQ(run.status, c.status) << describe(run);
        // Searching backwards from position 0 finds the text only at the very start, so this is a
        // prefix test on the first line. The last case therefore checks just the command's name
        // there.
        EXPECT_EQ(firstLine(run.err).rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // --json names the mask image beside the template.
    const Outcome json = ocelo({"ncc", scene, t, "--mask-image", dir.file("mask.pgm"), "--json"}, dir);
    ASSERT_EQ(json.status, 0) << describe(json);
    // This compares raw text, so it also fixes the key's spelling and the single space after the
    // colon.
    EXPECT_NE(json.out.find("\"mask_image\": \"" + dir.file("mask.pgm") + "\""), std::string::npos) << json.out;
}

}  // namespace
