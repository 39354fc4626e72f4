// --json on every subcommand that prints results: one document that
// Python's json module reads, naming the command, its inputs with their
// sizes, and results that hold the same fields and values as the plain
// lines.
#include "apps/cli_support.h"

namespace {

using namespace clitest;

// argv[1]: the JSON document; argv[2]: the plain output; argv[3]: the
// command; argv[4]: how many inputs. Prints "ok" or what differs.
const char* const kCompare = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
plain = [line.split(' ') for line in open(sys.argv[2]).read().splitlines()]
assert doc['command'] == sys.argv[3], doc['command']
assert isinstance(doc['parameters'], dict)
assert len(doc['inputs']) == int(sys.argv[4]), len(doc['inputs'])
results = []
for item in doc['inputs']:
    assert isinstance(item['file'], str) and item['file']
    assert 'error' in item or isinstance(item['results'], list)
    for r in item.get('results', []):
        results.append(([item['file']] if len(doc['inputs']) > 1 else []) + list(r.values()))
assert len(results) == len(plain), (len(results), len(plain))
for got, want in zip(results, plain):
    assert len(got) == len(want), (got, want)
    for g, w in zip(got, want):
        if isinstance(g, bool):
            assert w == ('yes' if g else 'no'), (g, w)
        elif isinstance(g, str):
            assert g == w, (g, w)
        elif g is None:
            assert w in ('nan', 'inf', '-inf'), (g, w)
        else:
            assert isinstance(g, (int, float)) and abs(g - float(w)) <= 1e-6 * max(1, abs(g)), (g, w)
print('ok')
)";

// Runs each command line twice, without and with --json, and leaves the comparison to Python. The
// plain run is the reference, so a field added to one form and not to the other fails here.
TEST(Json, EverySubcommandThatPrintsResultsWritesOneDocument) {
    ScratchDir dir;
    // The noise patch gives ncc, multncc, conv and spomf a place to find, and the disc of radius
    // 12 lies inside the range 8 ... 16 that the circles cases search.
    IMGGRY scene = flatGrey(60, 80, 60);
    const IMGGRY templ = roughGrey(9, 9, 3);
    paste(scene, templ, 10, 12);
    drawDisc(scene, 35, 50, 12, 220);
    imp(scene, dir.file("scene.pgm"));
    imp(templ, dir.file("templ.pgm"));
    imp(roughGrey(9, 9, 4), dir.file("other.pgm"));
    const std::string s = dir.file("scene.pgm"), t = dir.file("templ.pgm");
    // inputs counts the images worked on, not the file names on the command line: "ncc s s t" has
    // two inputs, since its last file is the template, and "multncc s t other" has one.
    struct Case {
        std::vector<std::string> args;
        int inputs;
    };
    const Case cases[] = {
        {{"ncc", s, t, "--top", "3"}, 1},
        {{"ncc", s, s, t, "--top", "2"}, 2},
        {{"multncc", s, t, dir.file("other.pgm"), "--top", "3", "--abs"}, 1},
        {{"circles", s, "--rmin", "8", "--rmax", "16", "--both"}, 1},
        {{"circles", s, s, "--rmin", "8", "--rmax", "16"}, 2},
        {{"canny", s, "--low", "50", "--high", "150"}, 1},
        {{"conv", s, t}, 1},
        {{"spomf", s, t, "--mode", "f"}, 1},
        {{"gauss", s, "--sigma", "1.5", "--out", dir.file("smooth.pgm")}, 1},
        {{"pyramid", s, "--out", dir.file("layout.pgm")}, 1},
        {{"p2i", s, "10", "70"}, 1},
        {{"info", s}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.inputs) + " input(s)");
        const Outcome plain = ocelo(c.args, dir);
        std::vector<std::string> with_json = c.args;
        with_json.push_back("--json");
        const Outcome json = ocelo(with_json, dir);
        ASSERT_EQ(plain.status, 0) << describe(plain);
        ASSERT_EQ(json.status, 0) << describe(json);
        // Each stream is a temporary, closed at the end of its statement, so both files are
        // complete before Python opens them.
        std::ofstream(dir.file("doc.json")) << json.out;
        std::ofstream(dir.file("plain.txt")) << plain.out;
        // The script pairs results with plain lines in order. With two inputs it puts the file
        // name before the fields, as the plain lines carry it. Booleans are tested before numbers
        // because Python's bool is an int. Numbers may differ by 1e-6 times the larger of 1 and
        // the value: 2e-4 for 200.
        const Outcome compared = python(
            kCompare, {dir.file("doc.json"), dir.file("plain.txt"), c.args[0], std::to_string(c.inputs)}, dir);
        // A failed assertion in the script ends it before it prints, so its output is then empty
        // instead of "ok".
        EXPECT_EQ(compared.out, "ok\n") << describe(compared) << json.out;
    }
}

// The last of the three files is the template, so the missing file is the second of two inputs.
// The scene before it must keep its result.
TEST(Json, AFailedInputIsNamedWithItsError) {
    ScratchDir dir;
    imp(roughGrey(30, 40, 1), dir.file("scene.pgm"));
    imp(roughGrey(5, 5, 2), dir.file("templ.pgm"));
    const Outcome run = ocelo(
        {"ncc", dir.file("scene.pgm"), dir.file("none.pgm"), dir.file("templ.pgm"), "--top", "1", "--json"}, dir);
    EXPECT_EQ(run.status, 1) << describe(run);
    std::ofstream(dir.file("doc.json")) << run.out;
    const Outcome read = python(R"(
import json, sys
doc = json.load(open(sys.argv[1]))
for item in doc['inputs']:
    print(item['file'].split('/')[-1], item.get('error', 'ok').split(':')[0], len(item.get('results', [])))
)",
                                {dir.file("doc.json")}, dir);
    EXPECT_EQ(read.out, "scene.pgm ok 1\nnone.pgm no such file 0\n") << describe(read);
}

TEST(Json, ARunThatFailsStillPrintsOneDocumentAndAUsageErrorNone) {
    ScratchDir dir;
    imp(roughGrey(30, 40, 1), dir.file("scene.pgm"));
    imp(roughGrey(5, 5, 2), dir.file("templ.pgm"));
    // This file exists and can be read, so its error must differ from that of a missing one.
    std::ofstream(dir.file("junk.pgm")) << "not an image\n";
    const std::string s = dir.file("scene.pgm"), t = dir.file("templ.pgm"), none = dir.file("none.pgm");
    struct Case {
        std::vector<std::string> args;
        const char* where;  // "input": the one input's error field; "run": the document's own
        const char* error;  // how the error begins
    };
    // With --template the template is no positional file, which leaves junk.pgm as the one input.
    // In the p2i case the image is good and the point is at fault, yet the error still belongs to
    // the input.
    const Case cases[] = {
        {{"ncc", none, t}, "input", "no such file"},
        {{"ncc", "--template", t, dir.file("junk.pgm")}, "input", "not an image"},
        {{"multncc", none, t}, "input", "no such file"},
        {{"circles", none, "--rmin", "3", "--rmax", "5"}, "input", "no such file"},
        {{"canny", none, "--low", "1", "--high", "2"}, "input", "no such file"},
        {{"conv", none, t}, "input", "no such file"},
        {{"spomf", s, none}, "input", "no such file"},
        {{"gauss", none, "--sigma", "1", "--out", dir.file("o.pgm")}, "input", "no such file"},
        {{"pyramid", none, "--out", dir.file("o.pgm")}, "input", "no such file"},
        {{"p2i", s, "100", "0"}, "input", "layout point"},
        {{"info", dir.file("junk.pgm")}, "input", "not an image"},
        {{"ncc", s, none}, "run", "no such file"},  // the template: no input of its own
    };
    // An input that failed must have no results key at all, so a reader can tell it from one with
    // an empty result list. When the run itself fails, inputs is an empty list and the error
    // stands at the top of the document.
    const char* const kRead = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
where, error = sys.argv[2], sys.argv[3]
assert doc['command'] == sys.argv[4], doc
if where == 'input':
    assert len(doc['inputs']) == 1, doc
    assert doc['inputs'][0]['error'].startswith(error), doc
    assert 'results' not in doc['inputs'][0], doc
else:
    assert doc['inputs'] == [] and doc['error'].startswith(error), doc
print('ok')
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome run = ocelo(args, dir);
        // Status 1 marks a failure at work, as against 2 for a wrong command line below.
        EXPECT_EQ(run.status, 1) << describe(run);
        std::ofstream(dir.file("doc.json")) << run.out;
        const Outcome read = python(kRead, {dir.file("doc.json"), c.where, c.error, c.args[0]}, dir);
        EXPECT_EQ(read.out, "ok\n") << describe(read) << run.out;
        // The failure is told on standard error as well.
        EXPECT_NE(run.err.find(std::string("ocelo ") + c.args[0] + ": " + c.error), std::string::npos) << run.err;
    }
    // Both files are good here, so the refusal can come from the value of --top alone.
    const Outcome usage = ocelo({"ncc", s, t, "--top", "many", "--json"}, dir);
    EXPECT_EQ(usage.status, 2) << describe(usage);
    EXPECT_EQ(usage.out, "") << "a usage error prints no document";
}

}  // namespace
