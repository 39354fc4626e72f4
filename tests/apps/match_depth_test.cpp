// ocelo ncc and multncc on files deeper than 8 bits: each format read at
// its own depth and scored on the float path, the matches equal to the
// library's (zkLeValores, the float zkNCC and zkMultNCC, zkCasamentos) and
// at the place the template was cut from; data far from 0 that an 8-bit
// read would flatten; the float path's memory plan.
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "common/match_search.h"
#include "apps/memory_support.h"

namespace {

using namespace clitest;

// A scene of 3 x 3 blocks in 0 ... 4000 (so that a PGM of maxval 4095
// holds it), with detail that matches itself far better than anything else.
cv::Mat roughValues(int rows, int cols, unsigned seed) {
    cv::Mat values(rows, cols, CV_32F);
    const IMGGRY blocks = roughGrey(rows, cols, seed);
    // A grey of 20 becomes 3 and one of 236 becomes 3999. An odd distance from 20 gives a half, 21
    // becoming 21.5, which the float formats keep and the integer ones round.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) values.at<float>(i, j) = static_cast<float>((blocks(i, j) - 20) * 18.5 + 3);
    return values;
}

IMGFLT asImage(const cv::Mat& values) {
    IMGFLT image(values.rows, values.cols);
    for (int i = 0; i < values.rows; ++i)
        for (int j = 0; j < values.cols; ++j) image(i, j) = values.at<float>(i, j);
    return image;
}

// A binary PGM of `maxval`, two big-endian bytes a sample.
void writeDeepPgm(const std::string& name, const cv::Mat& values, int maxval) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "P5\n%d %d\n%d\n", values.cols, values.rows, maxval);
    for (int i = 0; i < values.rows; ++i)
        for (int j = 0; j < values.cols; ++j) {
            // Nothing is clamped, so a value must round into 0 ... maxval. 1853 is 7 * 256 + 61
            // and goes out as the bytes 7 and 61.
            const int v = static_cast<int>(std::lround(values.at<float>(i, j)));
            std::fputc(v >> 8, file);
            std::fputc(v & 255, file);
        }
    std::fclose(file);
}

struct Format {
    const char* suffix;
    std::function<void(const std::string&, const cv::Mat&)> write;
};

// The same data goes through integer and float files. The suffixes must differ, since they alone
// keep the files of one format from those of another: tif is 16-bit here and tiff is float.
const Format kFormats[] = {
    {"png", [](const std::string& n, const cv::Mat& v) { cv::Mat u; v.convertTo(u, CV_16U); cv::imwrite(n, u); }},
    {"tif", [](const std::string& n, const cv::Mat& v) { cv::Mat u; v.convertTo(u, CV_16U); cv::imwrite(n, u); }},
    {"pgm", [](const std::string& n, const cv::Mat& v) { writeDeepPgm(n, v, 4095); }},
    {"ppm", [](const std::string& n, const cv::Mat& v) {  // 16-bit colour: its luma is scored
         // Three equal planes make every pixel grey, so weights that add up to 1 give the value
         // back as luma.
         cv::Mat u, c;
         v.convertTo(u, CV_16U);
         cv::merge(std::vector<cv::Mat>{u, u, u}, c);
         cv::imwrite(n, c);
     }},
    {"tiff", [](const std::string& n, const cv::Mat& v) { cv::imwrite(n, v); }},  // float TIFF
    {"pfm", [](const std::string& n, const cv::Mat& v) { cv::imwrite(n, v); }},
    {"img", [](const std::string& n, const cv::Mat& v) { imp(asImage(v), n); }},
    {"mat", [](const std::string& n, const cv::Mat& v) { imp(asImage(v), n); }},
};

// Reads a file back as the library does. Expected scores start from this and not from the matrix
// in memory, because writing may have rounded it.
IMGFLT values(const std::string& name) {
    IMGFLT image;
    zkLeValores(image, name);
    return image;
}

// Each input's "samples", then each match as "row col score template".
const char* const kDigest = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
templ = doc['parameters'].get('template') or doc['parameters']['templates']
print('templates', templ['samples'])
for item in doc['inputs']:
    print('scene', item['input']['samples'])
    for r in item['results']:
        print(r['row'], r['col'], repr(r['score']), r.get('template', 0))
)";

std::vector<std::string> digest(const Outcome& run, const ScratchDir& dir) {
    static int counter = 0;
    const std::string name = dir.file("doc" + std::to_string(counter++) + ".json");
    std::ofstream(name) << run.out;
    const Outcome read = python(kDigest, {name}, dir);
    EXPECT_EQ(read.status, 0) << describe(read) << run.out;
    std::vector<std::string> lines;
    std::istringstream in(read.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The digest's match lines against the library's matches.
void expectMatches(const std::vector<std::string>& lines, size_t first, const std::vector<CASAMENTO>& expected) {
    // first is the index of the first match line. Were there fewer lines than that, the unsigned
    // difference would wrap to a huge number and the assertion would still fail.
    ASSERT_EQ(lines.size() - first, expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(lines[first + k]);
        std::istringstream fields(lines[first + k]);
        double row = 0, col = 0, score = 0;
        int templ = -1;
        fields >> row >> col >> score >> templ;
        EXPECT_EQ(row, expected[k].row);
        EXPECT_EQ(col, expected[k].col);
        EXPECT_NEAR(score, expected[k].score, 1e-6);
        EXPECT_EQ(templ, expected[k].templ);
    }
}

TEST(MatchDepth, EveryDeepFormatIsScoredAtItsOwnDepth) {
    ScratchDir dir;
    const cv::Mat scene = roughValues(70, 90, 3);
    // Templates cut at (20, 30) and (41, 55), 13 x 11: anchors (26, 35) and
    // (47, 60).
    const cv::Mat first = scene(cv::Rect(30, 20, 11, 13)).clone(), second = scene(cv::Rect(55, 41, 11, 13)).clone();
    imp(roughGrey(13, 11, 9), dir.file("grey.pgm"));  // an 8-bit template beside deep scenes
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.suffix);
        const std::string s = dir.file(std::string("scene.") + f.suffix);
        const std::string a = dir.file(std::string("a.") + f.suffix), b = dir.file(std::string("b.") + f.suffix);
        f.write(s, scene);
        f.write(a, first);
        f.write(b, second);
        const IMGFLT read_scene = values(s), read_a = values(a), read_b = values(b);
        ASSERT_EQ(read_scene.rows(), 70);
        // Without this, command and library could both read 8 bits and still agree with each
        // other.
        ASSERT_GT(*std::max_element(read_scene.data(), read_scene.data() + read_scene.total()), 255.0f)
            << "read at its own depth";

        // ncc: the library's matches, the best where the template was cut.
        const Outcome ncc = ocelo({"ncc", s, a, "--top", "4", "--json"}, dir);
        ASSERT_EQ(ncc.status, 0) << describe(ncc);
        const std::vector<std::string> lines = digest(ncc, dir);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "templates float");
        EXPECT_EQ(lines[1], "scene float");
        // searchFor gets the template's 13 x 11 size and the 4 of --top, so that the library's
        // search is the command's.
        const std::vector<CASAMENTO> expected = zkCasamentos(zkNCC(read_scene, read_a, false), testcommon::searchFor(13, 11, 4));
        expectMatches(lines, 2, expected);
        // The anchor is the corner plus half the size, rounded down: 20 + 13 / 2 = 26 and 30 + 11
        // / 2 = 35. Rounding on writing acts on each pixel alone, so the template still equals its
        // place in the scene and scores 1.
        EXPECT_EQ(expected.front().row, 26);
        EXPECT_EQ(expected.front().col, 35);
        EXPECT_NEAR(expected.front().score, 1.0, 1e-5);

        // multncc with an 8-bit template among them: all made float.
        const Outcome mult = ocelo({"multncc", s, dir.file("grey.pgm"), a, b, "--top", "6", "--json"}, dir);
        ASSERT_EQ(mult.status, 0) << describe(mult);
        // The stack follows the order of the files on the command line, since a match names its
        // template by that index. One stack needs one size, which is why grey.pgm is 13 x 11 too.
        I3DFLT stack(3, 13, 11);
        stack(0) = values(dir.file("grey.pgm"));
        stack(1) = read_a;
        stack(2) = read_b;
        IMGFLT best;
        IMGSHT which;
        zkMultNCC(read_scene, stack, best, which, false, false);
        const std::vector<CASAMENTO> found = zkCasamentos(best, which, testcommon::searchFor(13, 11, 6));
        expectMatches(digest(mult, dir), 2, found);
        ASSERT_GE(found.size(), 2u);
        // Both cut templates score about 1, so the last digits decide which comes first. A set
        // compares the two without their order.
        std::set<std::string> two_best;
        for (int k = 0; k < 2; ++k) {
            two_best.insert(std::to_string(static_cast<int>(found[k].row)) + " " +
                            std::to_string(static_cast<int>(found[k].col)) + " " + std::to_string(found[k].templ));
        }
        EXPECT_EQ(two_best, (std::set<std::string>{"26 35 1", "47 60 2"}));
    }
}

TEST(MatchDepth, AnEightBitSideIsMadeFloatExactlyAndTwoEightBitFilesKeepTheirPath) {
    ScratchDir dir;
    const IMGGRY scene = roughGrey(60, 80, 4);
    const IMGGRY templ = cut(scene, 15, 25, 11, 9);
    imp(scene, dir.file("scene.pgm"));
    imp(templ, dir.file("templ.pgm"));
    // 257 maps 255 to 65535, the full 16 bits, and 100 to 25700. Such a constant gain leaves a
    // normalised correlation as it was, so the match stays at the same place in all three cases.
    cv::Mat deep_scene(60, 80, CV_16U), deep_templ(11, 9, CV_16U);
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 80; ++j) deep_scene.at<uint16_t>(i, j) = static_cast<uint16_t>(scene(i, j) * 257);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 9; ++j) deep_templ.at<uint16_t>(i, j) = static_cast<uint16_t>(templ(i, j) * 257);
    cv::imwrite(dir.file("scene16.png"), deep_scene);
    cv::imwrite(dir.file("templ16.png"), deep_templ);
    struct Case {
        const char* scene;
        const char* templ;
        const char* samples;  // of the templates, then of the scene
    };
    // The report is not symmetric: an 8-bit template beside a deep scene is still named 8-bit,
    // while an 8-bit scene beside a deep template is named float.
    const Case cases[] = {{"scene.pgm", "templ.pgm", "8-bit 8-bit"},
                          {"scene16.png", "templ.pgm", "8-bit float"},
                          {"scene.pgm", "templ16.png", "float float"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene + std::string(" ") + c.templ);
        const Outcome run = ocelo({"ncc", dir.file(c.scene), dir.file(c.templ), "--top", "3", "--json"}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::vector<std::string> lines = digest(run, dir);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(10) + " " + lines[1].substr(6), c.samples);
        const bool real = std::string(c.samples) != "8-bit 8-bit";
        // One deep side is enough for the float form of zkNCC. Two 8-bit files are held to the
        // scores of the 8-bit form.
        const IMGFLT scores = real ? zkNCC(values(dir.file(c.scene)), values(dir.file(c.templ)), false)
                                   : zkNCC(scene, templ, false);
        const std::vector<CASAMENTO> expected = zkCasamentos(scores, testcommon::searchFor(11, 9, 3));
        expectMatches(lines, 2, expected);
        EXPECT_EQ(expected.front().row, 20);
        EXPECT_EQ(expected.front().col, 29);
    }
}

TEST(MatchDepth, DataFarFromZeroIsFoundWhereAnEightBitReadSeesNoContrast) {
    // 5e6 + 0 ... 700: every value clamps to 255 in 8 bits; the float path
    // keeps it whole (integers below 2^23 are exact in float).
    ScratchDir dir;
    cv::Mat scene = roughValues(60, 70, 8);
    // Dividing by 6 brings 4000 down to about 667. Near 5e6 a float moves in steps of 0.5, so the
    // sums are rounded to halves; the template is cut after that and still equals its place.
    scene = scene / 6.0 + 5e6;
    cv::imwrite(dir.file("far.tiff"), scene);
    // cv::Rect takes the column first: the cut starts at row 12, column 33, and its centre is 12 +
    // 7 = 19, 33 + 7 = 40.
    cv::imwrite(dir.file("templ.tiff"), scene(cv::Rect(33, 12, 15, 15)).clone());
    const Outcome run = ocelo({"ncc", dir.file("far.tiff"), dir.file("templ.tiff"), "--top", "1", "--abs"}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    ASSERT_EQ(run.rows().size(), 1u) << run.out;
    EXPECT_EQ(run.rows()[0][0] + " " + run.rows()[0][1], "19 40");
    EXPECT_NEAR(toDouble(run.rows()[0][2]), 1.0, 1e-5);
    // Squeezed into 8 bits, scene and template are flat: nothing to match.
    cv::Mat squeezed;
    scene.convertTo(squeezed, CV_8U);
    cv::imwrite(dir.file("far.png"), squeezed);
    cv::imwrite(dir.file("templ.png"), squeezed(cv::Rect(33, 12, 15, 15)));
    const Outcome flat = ocelo({"ncc", dir.file("far.png"), dir.file("templ.png"), "--top", "1"}, dir);
    EXPECT_EQ(flat.status, 1) << describe(flat);
    EXPECT_NE(flat.err.find("the template has no contrast"), std::string::npos) << flat.err;
}

TEST(MatchDepth, TheFloatPathsOutputsAndDrawing) {
    ScratchDir dir;
    const cv::Mat scene = roughValues(50, 60, 6);
    cv::imwrite(dir.file("scene.tiff"), scene);
    cv::imwrite(dir.file("templ.tiff"), scene(cv::Rect(20, 10, 9, 9)).clone());
    const Outcome run = ocelo({"ncc", dir.file("scene.tiff"), dir.file("templ.tiff"), "--out", dir.file("s.img"),
                               "--draw", dir.file("drawn.png"), "--top", "1"},
                              dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    IMGFLT written;
    le(written, dir.file("s.img"));
    const IMGFLT scores = zkNCC(values(dir.file("scene.tiff")), values(dir.file("templ.tiff")), false);
    ASSERT_EQ(written.rows(), scores.rows());
    for (int k = 0; k < scores.total(); ++k) ASSERT_FLOAT_EQ(written.data()[k], scores.data()[k]) << k;
    // Away from the outline, the drawing is the scene laid on 0 ... 255.
    const cv::Mat drawn = cv::imread(dir.file("drawn.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(drawn.rows, 50);
    double least = 0, greatest = 0;
    cv::minMaxLoc(scene, &least, &greatest);
    // cv::Point is column, then row. The template was cut from rows 10 ... 18 and columns 20 ...
    // 28, and the three points lie well away from that. With 3 and 3999 as the extremes, 1853
    // would be drawn as 1850 * 255 / 3996, rounded to 118.
    for (const cv::Point at : {cv::Point(2, 3), cv::Point(55, 45), cv::Point(40, 30)}) {
        const int expected = static_cast<int>(std::lround((scene.at<float>(at) - least) * 255 / (greatest - least)));
        EXPECT_EQ(drawn.at<cv::Vec3b>(at)[1], expected) << at;
    }
}

TEST(MatchDepth, MaxMemoryRefusesADeepSceneByTheFloatPathsPlan) {
    ScratchDir dir;
    cv::Mat deep(900, 900, CV_16U);
    cv::theRNG().state = 5;
    cv::randu(deep, cv::Scalar::all(0), cv::Scalar::all(65536));
    cv::imwrite(dir.file("deep.png"), deep);
    cv::Mat shallow;
    // The same picture in 8 bits, 65535 becoming 255, so that depth is the one difference between
    // the two scenes.
    deep.convertTo(shallow, CV_8U, 1.0 / 257);
    cv::imwrite(dir.file("shallow.png"), shallow);
    writeNoise(dir.file("t.png"), 21, 21, 1, 2);
    const auto need = [&](const std::string& scene, int mebibytes) {
        return ocelo({"ncc", dir.file(scene), dir.file("t.png"), "--max-memory", std::to_string(mebibytes)}, dir);
    };
    // A limit of 1 MiB is there to be refused: the message then states the need, which
    // refusedNeedMiB takes out.
    const double deep_need = refusedNeedMiB(need("deep.png", 1).err);
    const double shallow_need = refusedNeedMiB(need("shallow.png", 1).err);
    ASSERT_GT(shallow_need, 1.0);
    EXPECT_GT(deep_need, 1.5 * shallow_need) << "float images and the float form's transforms";
    // The option gets whole mebibytes. With a need of 40.3 this gives 41, and the pair of runs
    // pins the limit from both sides: 40 is refused, 41 is enough.
    const int fits = static_cast<int>(std::ceil(deep_need));
    const Outcome below = need("deep.png", fits - 1);
    EXPECT_EQ(below.status, 1) << describe(below);
    EXPECT_TRUE(holdsAll(firstLine(below.err),
                         {"ocelo ncc: " + dir.file("deep.png") + ": the image (900 x 900 png) would need ",
                          " MiB to read and score, more than the memory limit of " + std::to_string(fits - 1) +
                              " MiB (--max-memory)"}))
        << below.err;
    EXPECT_EQ(need("deep.png", fits).status, 0);
}

}  // namespace
