// What ocelo ncc and multncc write for other tools: the raw scores in float
// formats (read back through the library and through SciPy), the template
// numbers, the drawing of the matches, and one JSON document (read by
// Python's json module), over one scene or several.
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// A scene with two templates of one size pasted, the second inverted.
struct Scene {
    // The scene is 50 x 70 at a flat grey of 100, a value and a size that the drawing and JSON
    // tests repeat as plain numbers, so a change here must be carried to them.
    IMGGRY image = flatGrey(50, 70, 100);
    IMGGRY first = roughGrey(9, 11, 11);
    // The seed differs from the first template's, so the two patches have different detail and a
    // match can be told to belong to one of them.
    IMGGRY second = roughGrey(9, 11, 12);
    Scene() {
        // The numbers are the patch's top row and left column, while a match is reported at its
        // anchor, the middle pixel. A 9 x 11 patch at (5, 8) is thus found at (5 + 4, 8 + 5) = (9,
        // 13), and the one at (30, 40) at (34, 45).
        paste(image, first, 5, 8);
        paste(image, second, 30, 40, true);
    }
    void write(const ScratchDir& dir) const {
        imp(image, dir.file("scene.pgm"));
        imp(first, dir.file("a.pgm"));
        imp(second, dir.file("b.pgm"));
    }
};

// Prints a .mat file's one matrix: its size, then every value.
const char* const kMatDump = R"(
import sys
import scipy.io
data = scipy.io.loadmat(sys.argv[1])
names = [k for k in data if not k.startswith('__')]
m = data[names[0]]
print(m.shape[0], m.shape[1])
for v in m.ravel():
    print(repr(float(v)))
)";

// Splits what kMatDump printed: the first two words go to rows and cols, the rest become values in
// the order printed. Python writes a missing score as "nan", which is turned into NAN so that
// expectSameMap can pair it with the library's. Empty output leaves both sizes at 0 and the vector
// empty, which the caller's size checks then catch.
std::vector<double> numbersAfterSize(const Outcome& run, int& rows, int& cols) {
    std::istringstream in(run.out);
    in >> rows >> cols;
    std::vector<double> values;
    for (std::string word; in >> word;) values.push_back(word == "nan" ? NAN : std::stod(word));
    return values;
}

// Compares two maps element by element, to within 1e-6. The sizes are asserted first because the
// loop indexes both buffers with one flat index; a mismatch leaves this helper only, and the
// calling test carries on.
void expectSameMap(const IMGFLT& got, const IMGFLT& expected, const char* what) {
    ASSERT_EQ(got.rows(), expected.rows()) << what;
    ASSERT_EQ(got.cols(), expected.cols()) << what;
    for (int k = 0; k < expected.total(); ++k) {
        const float e = expected.data()[k], g = got.data()[k];
        // A NaN compares unequal to everything, itself included, so it needs its own branch: where
        // the expected map has no number, the map read back must have none either.
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(g)) << what << " element " << k;
        } else {
            EXPECT_NEAR(g, e, 1e-6) << what << " element " << k;
        }
    }
}

TEST(MatchOutputs, FloatFormatsHoldTheRawScoresAndTheTemplateNumbers) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    // The stack holds the templates in the order in which multncc is given them, a.pgm then b.pgm,
    // so that the numbers in the library's map and in the written one mean the same template.
    I3DGRY stack(2, 9, 11);
    stack(0) = s.first;
    stack(1) = s.second;
    IMGFLT best;
    IMGSHT which;
    // The first flag asks for absolute scores and must agree with the --abs in the multncc call
    // below, or the inverted copy would score differently in the two maps.
    zkMultNCC(s.image, stack, best, which, true, false);
    IMGFLT which_values(which.rows(), which.cols());
    // The template numbers are copied into a float map because the files are read back as floats
    // and expectSameMap takes only that type.
    for (int k = 0; k < which.total(); ++k) which_values.data()[k] = which.data()[k];
    const IMGFLT single = zkNCC(s.image, s.first, false);

    // The suffix alone selects the format written, so one pass of the loop covers one format for
    // both commands.
    for (const char* suffix : {"img", "txt", "mat"}) {
        SCOPED_TRACE(suffix);
        const std::string one = dir.file(std::string("one.") + suffix), many = dir.file(std::string("many.") + suffix);
        ASSERT_EQ(ocelo({"ncc", dir.file("scene.pgm"), dir.file("a.pgm"), "--out", one}, dir).status, 0);
        ASSERT_EQ(ocelo({"multncc", dir.file("scene.pgm"), dir.file("a.pgm"), dir.file("b.pgm"), "--abs", "--out",
                         many},
                        dir)
                      .status,
                  0);
        IMGFLT got;
        le(got, one);
        expectSameMap(got, single, "ncc scores");
        le(got, many);
        expectSameMap(got, best, "multncc best scores");
        // multncc writes a second map beside the scores, its name made by putting "-template"
        // before the suffix: many.txt brings many-template.txt with it.
        le(got, dir.file(std::string("many-template.") + suffix));
        expectSameMap(got, which_values, "multncc template numbers");
    }
    // SciPy reads the .mat files as the same matrices.
    for (const auto& [file, expected] : {std::pair<std::string, const IMGFLT*>{"one.mat", &single},
                                         {"many.mat", &best}, {"many-template.mat", &which_values}}) {
        SCOPED_TRACE(file);
        // The script's ravel flattens the matrix row by row, which is the order in which the
        // values are copied into data() further down. A matrix stored transposed would show up in
        // the size check or as differing elements.
        const Outcome dump = python(kMatDump, {dir.file(file)}, dir);
        ASSERT_EQ(dump.status, 0) << describe(dump);
        int rows = 0, cols = 0;
        const std::vector<double> values = numbersAfterSize(dump, rows, cols);
        ASSERT_EQ(rows, expected->rows());
        ASSERT_EQ(cols, expected->cols());
        // The count has to be right before the copy below, which writes one element of the new map
        // for each value parsed.
        ASSERT_EQ(values.size(), static_cast<size_t>(expected->total()));
        IMGFLT read(rows, cols);
        // Python's repr of a double reads back as the same double, and that double came from
        // widening a float, so the cast returns the stored score without a rounding error of its
        // own.
        for (size_t k = 0; k < values.size(); ++k) read.data()[k] = static_cast<float>(values[k]);
        expectSameMap(read, *expected, file.c_str());
    }
}

TEST(MatchOutputs, DrawOutlinesEachMatchInTheScene) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    // --abs lets the inverted copy rank as high as the upright one, so the two best matches are
    // the two pasted patches and each gets its outline.
    const Outcome run = ocelo({"multncc", dir.file("scene.pgm"), dir.file("a.pgm"), dir.file("b.pgm"), "--abs",
                               "--top", "2", "--draw", dir.file("drawn.png")},
                              dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    IMGCOR drawn;
    zkLe(drawn, dir.file("drawn.png"));
    ASSERT_EQ(drawn.rows(), 50);
    ASSERT_EQ(drawn.cols(), 70);
    // The outline runs along the template's box: its left column, away from
    // the number in the corner. Positive matches red, negative blue.
    const COR upright = drawn(5 + 7, 8), inverted = drawn(30 + 7, 40);
    // Both pixels lie on the left column of a patch: row 12 is within rows 5 to 13, and row 37
    // within rows 30 to 38. The colours are tested as ranges, so the exact shades may change as
    // long as red and blue stay distinct.
    EXPECT_TRUE(upright.r > 200 && upright.g < 80 && upright.b < 80) << int(upright.r) << "," << int(upright.g);
    EXPECT_TRUE(inverted.b > 200 && inverted.r < 100) << int(inverted.r) << "," << int(inverted.b);
    // Away from the marks the scene is as it was (grey).
    const COR ground = drawn(45, 5);
    // Pixel (45, 5) is below the last row of both patches and left of the second. It must keep the
    // scene's grey of 100 in all three channels, which also shows that turning the scene into a
    // colour picture does not alter its values.
    EXPECT_EQ(ground.r, 100);
    EXPECT_EQ(ground.g, 100);
    EXPECT_EQ(ground.b, 100);
}

// Reads the JSON document and prints the fields the test compares, one
// line each; fails on anything that is not JSON.
const char* const kJsonDigest = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
print('command', doc['command'])
for key in sorted(doc['parameters']):
    value = doc['parameters'][key]
    if not isinstance(value, (dict, list)):
        print('parameter', key, json.dumps(value))
for item in doc['inputs']:
    if 'error' in item:
        print('error', item['file'])
        continue
    print('input', item['file'], item['input']['rows'], item['input']['cols'])
    for r in item['results']:
        print('result', ' '.join('%s=%s' % (k, json.dumps(r[k])) for k in r))
)";

// Saves a run's standard output as a file and has Python parse it. The static counter gives each
// call its own file name, so several digests can share one directory.
Outcome jsonDigest(const Outcome& run, const ScratchDir& dir) {
    static int counter = 0;
    const std::string name = dir.file("doc" + std::to_string(counter++) + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(name) << run.out;
    return python(kJsonDigest, {name}, dir);
}

TEST(MatchOutputs, JsonHoldsTheParametersTheScenesAndTheMatches) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    const std::string scene = dir.file("scene.pgm");
    // The text output of the same command is the reference: the two calls must differ in --json
    // alone, or their matches could not be compared.
    const Outcome plain = ocelo({"multncc", scene, dir.file("a.pgm"), dir.file("b.pgm"), "--abs", "--top", "2"}, dir);
    const Outcome json =
        ocelo({"multncc", scene, dir.file("a.pgm"), dir.file("b.pgm"), "--abs", "--top", "2", "--json"}, dir);
    ASSERT_EQ(plain.status, 0) << describe(plain);
    ASSERT_EQ(json.status, 0) << describe(json);
    const Outcome digest = jsonDigest(json, dir);
    ASSERT_EQ(digest.status, 0) << describe(digest) << json.out;
    // The digest prints the parameters in sorted order, so these lines are alphabetical. Options
    // that were not given still appear with their defaults, and min_score, which has no number by
    // default, appears as null.
    std::string expected = "command multncc\nparameter abs true\nparameter border false\nparameter mask false\n"
                           "parameter min_distance 0\nparameter min_score null\nparameter subpixel false\n"
                           "parameter top 2\ninput " +
                           scene + " 50 70\n";
    // The four fields of a text line are row, column, score and template number. The digest prints
    // a result's keys in the order they have in the document, so this line fixes that order as
    // well as the values.
    for (const auto& f : plain.rows()) {
        expected += "result row=" + f[0] + " col=" + f[1] + " score=" + std::to_string(std::stod(f[2])) +
                    " template=" + f[3] + "\n";
    }
    // json.dumps writes the score as Python's shortest repr: compare numbers.
    std::istringstream want(expected), got(digest.out);
    for (std::string w, g; std::getline(want, w);) {
        ASSERT_TRUE(std::getline(got, g)) << digest.out;
        if (w.rfind("result", 0) == 0) {
            // A result line is cut in three at "score=" and " template=": the text before and
            // after must be equal, and only the number between is compared with a tolerance. The
            // offset 6 skips "score=", and stod stops by itself at the space after the number.
            const size_t at = w.find("score="), gat = g.find("score=");
            ASSERT_NE(gat, std::string::npos) << g;
            EXPECT_EQ(g.substr(0, gat), w.substr(0, at));
            EXPECT_NEAR(std::stod(g.substr(gat + 6)), std::stod(w.substr(at + 6)), 1e-6);
            EXPECT_EQ(g.substr(g.find(" template=")), w.substr(w.find(" template=")));
        } else {
            EXPECT_EQ(g, w);
        }
    }
}

// Takes args by value and appends to that copy, so the caller's list stays as it was and can be
// extended again for the next case.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(MatchOutputs, SeveralScenesAreReportedInOrderAndAFailureStopsNoOther) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    IMGGRY other = flatGrey(40, 60, 90);
    // The same patch sits elsewhere in a scene of another size, so results attributed to the wrong
    // scene would not match.
    paste(other, s.first, 20, 30);
    imp(other, dir.file("other.pgm"));
    std::ofstream(dir.file("junk.pgm")) << "not an image\n";
    // The unreadable file stands between good ones to show that the run goes on after it, and
    // scene.pgm comes twice to show that a repeated name is reported twice.
    const std::vector<std::string> scenes{dir.file("scene.pgm"), dir.file("junk.pgm"), dir.file("other.pgm"),
                                          dir.file("scene.pgm")};
    std::ofstream list(dir.file("list.txt"));
    // A comment line and an empty line head the list; both must be skipped, since taking either
    // for a scene would add an error or change the output.
    list << "# scenes\n\n";
    for (const std::string& n : scenes) list << n << "\n";
    // The list has to be closed before ocelo starts, as the names may still be in the stream's
    // buffer.
    list.close();

    // Each scene alone gives the lines that the run over all of them prefixes.
    std::string expected;
    for (const std::string& n : scenes) {
        // The status is not asserted here because junk.pgm is among the scenes and its run fails.
        const Outcome alone = ocelo({"ncc", n, dir.file("a.pgm"), "--top", "2"}, dir);
        for (const auto& f : alone.rows()) expected += n + " " + f[0] + " " + f[1] + " " + f[2] + "\n";
    }
    struct Way {
        const char* why;
        std::vector<std::string> args;
        Setting setting;
    };
    std::vector<std::string> positional{"ncc"};
    positional.insert(positional.end(), scenes.begin(), scenes.end());
    positional.insert(positional.end(), {dir.file("a.pgm"), "--top", "2"});
    const Way ways[] = {
        {"named as arguments", positional, {}},
        {"one thread", with(positional, {"--threads", "1"}), {}},
        {"three threads", with(positional, {"--threads", "3"}), {}},
        {"from a list file", {"ncc", dir.file("a.pgm"), "--list", dir.file("list.txt"), "--top", "2"}, {}},
    };
    // multncc takes its scenes from a list too.
    std::string expected_multncc;
    for (const std::string& n : scenes) {
        const Outcome alone = ocelo({"multncc", n, dir.file("a.pgm"), dir.file("b.pgm"), "--top", "2"}, dir);
        for (const auto& f : alone.rows()) {
            expected_multncc += n + " " + f[0] + " " + f[1] + " " + f[2] + " " + f[3] + "\n";
        }
    }
    const Outcome listed = ocelo(
        {"multncc", dir.file("a.pgm"), dir.file("b.pgm"), "--list", dir.file("list.txt"), "--top", "2"}, dir);
    // One bad input is enough for status 1, although the matches of the other three scenes are all
    // printed.
    EXPECT_EQ(listed.status, 1) << describe(listed);
    EXPECT_EQ(listed.out, expected_multncc);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.why);
        // The output must be the same text whatever the number of threads, so scenes finished
        // early still have to be printed in the order given.
        const Outcome run = ocelo(w.args, dir, w.setting);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, expected);
        EXPECT_TRUE(holdsAll(run.err, {"ocelo ncc: " + dir.file("junk.pgm") + ": not an image"})) << run.err;
    }
    // --out needs a name for each scene.
    const Outcome unnamed = ocelo({"ncc", dir.file("scene.pgm"), dir.file("other.pgm"), dir.file("a.pgm"), "--out",
                                   dir.file("map.png")},
                                  dir);
    // A wrong command line ends with status 2, unlike the status 1 of an input that fails during
    // the run, and the message has to show the "{}" that would solve it.
    EXPECT_EQ(unnamed.status, 2) << describe(unnamed);
    EXPECT_TRUE(holdsAll(unnamed.err, {"--out", "{}"})) << unnamed.err;
    const Outcome named = ocelo({"ncc", dir.file("scene.pgm"), dir.file("other.pgm"), dir.file("a.pgm"), "--out",
                                 dir.file("map-{}.img")},
                                dir);
    ASSERT_EQ(named.status, 0) << describe(named);
    IMGFLT map;
    // The "{}" stands for the scene's file name without directory and extension, so other.pgm is
    // written to map-other.img.
    le(map, dir.file("map-other.img"));
    expectSameMap(map, zkNCC(other, s.first, false), "the second scene's map");
}

TEST(MatchOutputs, StandardInputAndPipesAreReadOnce) {
    ScratchDir dir;
    const Scene s;
    s.write(dir);
    zkImp(s.image, dir.file("scene.png"));
    // This run on the named PNG is the reference for every other way of feeding the same pixels.
    const Outcome direct = ocelo({"ncc", dir.file("scene.png"), dir.file("a.pgm"), "--top", "3"}, dir);
    ASSERT_EQ(direct.status, 0) << describe(direct);

    for (const char* file : {"scene.png", "scene.pgm"}) {
        SCOPED_TRACE(file);
        // The "-" makes ocelo read standard input, which the setting connects to the file. No name
        // is passed, so the format has to be told from the bytes, for PNG and PGM alike.
        const Outcome piped = ocelo({"ncc", "-", dir.file("a.pgm"), "--top", "3"}, dir, Setting{dir.file(file), {}});
        ASSERT_EQ(piped.status, 0) << describe(piped);
        EXPECT_EQ(piped.out, direct.out);
    }
    // A FIFO named as the scene: a writer that sends the bytes once.
    const std::string fifo = dir.file("scene.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs
    // its own thread: done here in line, the test would hang before ocelo was started.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << slurp(dir.file("scene.png"));
    });
    const Outcome through = ocelo({"ncc", fifo, dir.file("a.pgm"), "--top", "3"}, dir);
    // The join must come before the assertion. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    writer.join();
    ASSERT_EQ(through.status, 0) << describe(through);
    EXPECT_EQ(through.out, direct.out);

    // Standard input can be given once only.
    const Outcome twice = ocelo({"ncc", "-", "-", "--top", "1"}, dir, Setting{dir.file("scene.pgm"), {}});
    // Naming the same stream as scene and template is a usage error, hence status 2 and not 1.
    EXPECT_EQ(twice.status, 2) << describe(twice);
    EXPECT_TRUE(holdsAll(twice.err, {"standard input", "once"})) << twice.err;
}

}  // namespace
