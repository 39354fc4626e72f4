// ocelo info and convert on what the library's 8-bit reads do not show:
// files of 16-bit samples and with alpha (written by Pillow), float data
// turned into pictures, colour into .pgm, standard output, and windows that
// cannot be opened.
#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Files whose storage the library's reads do not keep, written by Pillow.
const char* const kPillowFiles = R"(
import sys
import numpy
from PIL import Image
d = sys.argv[1]
ramp = (numpy.arange(12 * 20).reshape(12, 20) * 250).astype(numpy.uint16)
Image.fromarray(ramp).save(d + '/grey16.png')
rgba = numpy.zeros((12, 20, 4), numpy.uint8)
rgba[..., 0] = 200
rgba[..., 3] = 128
Image.fromarray(rgba, 'RGBA').save(d + '/rgba.png')
Image.fromarray(rgba[..., 2:4].copy(), 'LA').save(d + '/greyalpha.png')
Image.fromarray(rgba[..., 0:3].copy(), 'RGB').save(d + '/rgb.png')
)";

// The script gets the directory as its argument and writes 12 x 20 files there. Its 16-bit ramp
// ends at 239 * 250 = 59750, inside the range of uint16. A failed ASSERT leaves only this helper,
// not the test that called it: the test then runs on without the files and fails again at its own
// checks.
void writePillowFiles(const ScratchDir& dir) {
    const Outcome written = python(kPillowFiles, {dir.path().string()}, dir);
    ASSERT_EQ(written.status, 0) << describe(written);
}

// Compares the whole printed line, so a heading, a file name before the fields or a second line
// would fail as much as a wrong value.
TEST(Info, ReportsTheFilesOwnChannelsAndBits) {
    ScratchDir dir;
    writePillowFiles(dir);
    IMGFLT values(12, 20);
    values.fill(0.5f);
    imp(values, dir.file("values.img"));
    IMGBIN binary(12, 20);
    imp(binary, dir.file("binary.pbm"));
    struct Case {
        const char* file;
        // The code is 0 for the PNG files whatever they hold, while the library's own formats have
        // one each, here 32 for .img and 4 for a binary .pbm. Alpha counts as a channel, so grey
        // with alpha has 2 and colour with alpha 4.
        const char* line;  // rows cols kind code channels bits alpha format
    };
    const Case cases[] = {
        {"grey16.png", "12 20 grey 0 1 16 no png"},     {"rgba.png", "12 20 colour 0 4 8 yes png"},
        {"greyalpha.png", "12 20 grey 0 2 8 yes png"},  {"rgb.png", "12 20 colour 0 3 8 no png"},
        {"values.img", "12 20 float 32 1 32 no img"},   {"binary.pbm", "12 20 binary 4 1 1 no pbm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = ocelo({"info", dir.file(c.file)}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, std::string(c.line) + "\n");
    }
}

// Files of every storage, written by Pillow, SciPy and by hand.
const char* const kStorageFiles = R"(
import sys
import numpy
import scipy.io
from PIL import Image
d = sys.argv[1]
def netpbm(name, magic, maxval, channels):
    values = (numpy.arange(3 * 4 * channels).reshape(3, 4 * channels) * maxval // (12 * channels - 1))
    with open(d + '/' + name, 'wb') as f:
        f.write(b'%s\n# a comment\n4 3\n%d\n' % (magic, maxval))
        f.write(values.astype('>u2' if maxval > 255 else 'u1').tobytes())
netpbm('max65535.pgm', b'P5', 65535, 1)
netpbm('max1000.pgm', b'P5', 1000, 1)
netpbm('max255.pgm', b'P5', 255, 1)
netpbm('max4095.ppm', b'P6', 4095, 3)
with open(d + '/plain.pgm', 'w') as f:
    f.write('P2\n4 3\n100\n' + ' '.join(str(v) for v in range(12)) + '\n')
Image.fromarray((numpy.arange(12).reshape(3, 4) * 5000).astype(numpy.uint16)).save(d + '/deep.png')
Image.fromarray((numpy.arange(12).reshape(3, 4) * 5000).astype(numpy.uint16)).save(d + '/deep.tif')
Image.fromarray(numpy.arange(12, dtype=numpy.uint8).reshape(3, 4) % 2 == 0).save(d + '/bits.bmp')
Image.fromarray(numpy.full((3, 4, 4), 90, numpy.uint8), 'RGBA').save(d + '/alpha.tga')
Image.fromarray(numpy.full((3, 4, 3), 90, numpy.uint8), 'RGB').save(d + '/plain.tga')
with open(d + '/values.pfm', 'wb') as f:
    f.write(b'Pf\n4 3\n-1.0\n' + numpy.arange(12, dtype='<f4').tobytes())
m = numpy.arange(12.0).reshape(3, 4)
scipy.io.savemat(d + '/doubles.mat', {'m': m}, format='4')
scipy.io.savemat(d + '/singles.mat', {'m': m.astype(numpy.float32)}, format='4')
scipy.io.savemat(d + '/bytes.mat', {'m': m.astype(numpy.uint8)}, format='4')
numpy.savetxt(d + '/matrix.csv', m, delimiter=',')
)";

// The bits are those a sample takes in the file, not those its largest value needs: a maximum of
// 1000 or 4095 is stored in two bytes and gives 16, a maximum of 100 gives 8. Double, single and
// byte matrices in .mat files are told apart in the same way.
TEST(Info, NamesTheFormatAndTheBitsItsSamplesTake) {
    ScratchDir dir;
    const Outcome written = python(kStorageFiles, {dir.path().string()}, dir);
    ASSERT_EQ(written.status, 0) << describe(written);
    IMGFLT values(3, 4);
    values.fill(0.25f);
    imp(values, dir.file("values.img"));
    imp(values, dir.file("values.txt"));
    struct Case {
        const char* file;
        // Size and type code are left out here: the size is the same for every file and is checked
        // apart, and the code is not compared in this test.
        const char* storage;  // kind channels bits alpha format
    };
    const Case cases[] = {
        {"max65535.pgm", "grey 1 16 no pgm"}, {"max1000.pgm", "grey 1 16 no pgm"},
        {"max255.pgm", "grey 1 8 no pgm"},    {"max4095.ppm", "colour 3 16 no ppm"},
        {"plain.pgm", "grey 1 8 no pgm"},     {"deep.png", "grey 1 16 no png"},
        {"deep.tif", "grey 1 16 no tif"},     {"bits.bmp", "binary 1 1 no bmp"},
        {"alpha.tga", "colour 4 8 yes tga"},  {"plain.tga", "colour 3 8 no tga"},
        {"values.pfm", "grey 1 32 no pfm"},   {"values.img", "float 1 32 no img"},
        {"values.txt", "float 1 32 no txt"},  {"doubles.mat", "float 1 64 no mat"},
        {"singles.mat", "float 1 32 no mat"}, {"bytes.mat", "grey 1 8 no mat"},
        {"matrix.csv", "float 1 32 no matrix-text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = ocelo({"info", dir.file(c.file)}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        // The counts of rows and fields are asserted before anything is indexed, since reading
        // past the end of either vector would be undefined.
        ASSERT_EQ(run.rows().size(), 1u) << run.out;
        std::vector<std::string> fields = run.rows()[0];
        ASSERT_EQ(fields.size(), 8u) << run.out;
        // Netpbm and PFM headers give the width first, so their "4 3" must come out as 3 rows and
        // 4 columns. A picture that is not square shows an exchange of the two.
        EXPECT_EQ(fields[0] + " " + fields[1], "3 4");
        // Field 3, the type code, is skipped in joining the fields.
        EXPECT_EQ(fields[2] + " " + fields[4] + " " + fields[5] + " " + fields[6] + " " + fields[7], c.storage);
    }
    // JSON: the fields by name, alpha a boolean.
    for (const char* file : {"alpha.tga", "deep.png"}) {
        const Outcome run = ocelo({"info", dir.file(file), "--json"}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        // The stream is a temporary, closed at the end of this statement, so the document is
        // complete on disk before Python opens it.
        std::ofstream(dir.file("doc.json")) << run.out;
        // Python's "is True" holds for a JSON true alone: a 1 or the text "yes" of the plain
        // output would print False twice.
        const Outcome read = python(R"(
import json, sys
r = json.load(open(sys.argv[1]))['inputs'][0]['results'][0]
print(r['alpha'] is True, r['alpha'] is False, r['bits'], r['format'])
)",
                                    {dir.file("doc.json")}, dir);
        EXPECT_EQ(read.out, std::string(file) == "alpha.tga" ? "True False 8 tga\n" : "False True 16 png\n")
            << describe(read);
    }
}

// A lossy conversion still succeeds: the status stays 0, standard output stays empty and the
// warning goes to standard error. The last three cases lose nothing, being 8-bit grey to PNG,
// float to .mat and colour to .ppm.
TEST(Convert, WarnsOfWhatTheTargetLoses) {
    ScratchDir dir;
    writePillowFiles(dir);
    IMGFLT values(12, 20);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 20; ++j) values(i, j) = 40.0f * i - 7.5f * j;  // -142.5 ... 440
    imp(values, dir.file("values.img"));
    imp(roughGrey(12, 20, 3), dir.file("grey.pgm"));
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> options;
        const char* warning;  // a part of it; "" for none
    };
    const Case cases[] = {
        {"grey16.png", "a.png", {}, "16-bit samples"},
        {"rgba.png", "a.png", {}, "alpha channel"},
        {"greyalpha.png", "a.pgm", {}, "alpha channel"},
        {"values.img", "a.png", {}, "stretched from their min ... max"},
        {"values.img", "a.pgm", {"--clip"}, "clipped to 0 ... 255"},
        {"rgb.png", "a.pgm", {}, "colour converted to grey"},
        {"grey.pgm", "a.png", {}, ""},
        {"values.img", "a.mat", {}, ""},
        {"rgb.png", "a.ppm", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        std::vector<std::string> args{"convert", dir.file(c.from), dir.file(c.to)};
        // The options follow both file names, so --clip is also tested as an argument after the
        // positional ones.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = ocelo(args, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, "");
        // An empty string marks a case without a warning. Standard error must then be wholly
        // empty, so a needless warning fails as well as a missing one.
        if (*c.warning) {
            EXPECT_TRUE(holdsAll(run.err, {"ocelo convert: warning:", c.warning})) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

// Checks the pixels themselves, where the test before it checks only what is said about them.
TEST(Convert, FloatToEightBitsStretchesOrClipsAndColourToPgmIsGrey) {
    ScratchDir dir;
    writePillowFiles(dir);
    IMGFLT values(12, 20);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 20; ++j) values(i, j) = 40.0f * i - 7.5f * j;
    imp(values, dir.file("values.img"));
    // The extremes of the formula above: 0 - 7.5 * 19 = -142.5 at (0, 19) and 40 * 11 = 440 at
    // (11, 0). Both lie outside 0 ... 255, so clipping has work to do at either end.
    const double low = -142.5, high = 440;
    ASSERT_EQ(ocelo({"convert", dir.file("values.img"), dir.file("stretched.pgm")}, dir).status, 0);
    ASSERT_EQ(ocelo({"convert", dir.file("values.img"), dir.file("clipped.pgm"), "--clip"}, dir).status, 0);
    IMGGRY stretched, clipped;
    le(stretched, dir.file("stretched.pgm"));
    le(clipped, dir.file("clipped.pgm"));
    // Asserted before the loops, which would otherwise index a picture that may not have been
    // read.
    ASSERT_EQ(stretched.rows(), 12);
    ASSERT_EQ(clipped.rows(), 12);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 20; ++j) {
            const double v = values(i, j);
            // The value 0 at (0, 0) becomes 255 * 142.5 / 582.5 = 62.4, stored as 62, while
            // clipping keeps it at 0. At (1, 0) the value 40 becomes 80 when stretched and stays
            // 40 when clipped. The tolerance is the half step of rounding to a whole grey level
            // and a little for float arithmetic.
            EXPECT_NEAR(stretched(i, j), 255 * (v - low) / (high - low), 0.51) << i << "," << j;
            EXPECT_NEAR(clipped(i, j), std::min(255.0, std::max(0.0, v)), 0.51) << i << "," << j;
        }
    // Colour (200, 0, 0) to grey: the luma 0.299 R + 0.587 G + 0.114 B.
    ASSERT_EQ(ocelo({"convert", dir.file("rgb.png"), dir.file("grey.pgm")}, dir).status, 0);
    // Code 1 is that of a grey .pgm; colour data written under this name as a .ppm would give 2.
    EXPECT_EQ(TipoImg(dir.file("grey.pgm")), 1);
    IMGGRY grey;
    le(grey, dir.file("grey.pgm"));
    ASSERT_EQ(grey.rows(), 12);
    // 0.299 * 200 = 59.8, so 60 is the only grey level within the tolerance. The source has one
    // colour throughout, so one pixel stands for all.
    EXPECT_NEAR(grey(3, 4), 0.299 * 200, 0.51);
}

TEST(Convert, WritesToStandardOutputInTheGivenFormat) {
    ScratchDir dir;
    const IMGGRY image = roughGrey(12, 20, 3);
    imp(image, dir.file("grey.pgm"));
    // All three formats store 8-bit grey without loss, which is why the pixels can be compared for
    // equality below.
    for (const char* format : {"png", "pgm", "bmp"}) {
        SCOPED_TRACE(format);
        const Outcome run = ocelo({"convert", dir.file("grey.pgm"), "-", "--format", format}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const std::string copy = dir.file(std::string("copy.") + format);
        // Binary mode keeps the bytes of the picture from being translated as line ends. The
        // temporary stream is closed here, before the copy is read back.
        std::ofstream(copy, std::ios::binary) << run.out;
        IMGGRY back;
        zkLe(back, copy);
        ASSERT_EQ(back.rows(), 12);
        // ASSERT rather than EXPECT stops at the first pixel that differs instead of reporting up
        // to 240 of them.
        for (int k = 0; k < image.total(); ++k) ASSERT_EQ(back.data()[k], image.data()[k]) << k;
    }
    // Reading standard input and writing standard output in one go.
    const Outcome through = ocelo({"convert", "-", "-", "--format", "pgm"}, dir, Setting{dir.file("grey.pgm"), {}});
    ASSERT_EQ(through.status, 0) << describe(through);
    // Setting's first member names the file fed to standard input. Going from .pgm to .pgm must
    // give back the library's file byte for byte, so a message mixed into standard output would
    // show too.
    EXPECT_EQ(through.out, slurp(dir.file("grey.pgm")));
    const Outcome unsaid = ocelo({"convert", dir.file("grey.pgm"), "-"}, dir);
    // "-" has no extension to take a format from, so leaving out --format is a usage error, status
    // 2, and not a failure of the conversion, status 1.
    EXPECT_EQ(unsaid.status, 2) << describe(unsaid);
    EXPECT_TRUE(holdsAll(unsaid.err, {"--format"})) << unsaid.err;
}

TEST(Version, IsPrinted) {
    ScratchDir dir;
    const Outcome run = ocelo({"--version"}, dir);
    EXPECT_EQ(run.status, 0) << describe(run);
    // rfind from position 0 can match only at the very start, which makes this a test for a
    // prefix. The number itself is not compared, so a new version does not break the test.
    EXPECT_EQ(run.out.rfind("ocelo ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find('.'), std::string::npos) << run.out;
}

// A window without a display: the same clear message, whether DISPLAY is
// unset or names a server that does not answer.
struct NoWindow {
    const char* why;
    // A bare name removes the variable from the program's environment, and NAME=value sets it.
    std::vector<std::string> environment;
    std::vector<std::string> args;  // "@" is the image
};

// Each call has its own directory and picture. Both ways of asking for a window must end with
// status 1 and name the picture in the first line of standard error.
void expectNoWindow(const NoWindow& c) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    imp(roughGrey(8, 8, 1), dir.file("shown.pgm"));
    std::vector<std::string> args;
    // Only an argument that is exactly "@" is replaced. The real path is not known until the
    // scratch directory exists, so the tables cannot hold it.
    for (const std::string& a : c.args) args.push_back(a == "@" ? dir.file("shown.pgm") : a);
    const Outcome run = ocelo(args, dir, Setting{"/dev/null", c.environment});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_TRUE(holdsAll(firstLine(run.err), {"no display to show", "shown.pgm"})) << run.err;
}

TEST(Show, WithoutADisplayShowAndConvertToTheScreenSaySo) {
    // Both variables are removed, since a Wayland session could offer a display even with DISPLAY
    // unset.
    const std::vector<std::string> unset{"DISPLAY", "WAYLAND_DISPLAY"};
    for (const NoWindow& c : {NoWindow{"show, DISPLAY unset", unset, {"show", "@"}},
                              NoWindow{"convert to tela, DISPLAY unset", unset, {"convert", "@", "tela"}}}) {
        expectNoWindow(c);
    }
}

// A server that does not answer made the window system abort (status 134).
TEST(Show, ADisplayThatCannotBeReachedIsReportedAsNone) {
    // The test relies on no X server answering as display 93. WAYLAND_DISPLAY is removed so that
    // there is no other display to fall back on.
    const std::vector<std::string> nowhere{"DISPLAY=:93", "WAYLAND_DISPLAY"};
    for (const NoWindow& c : {NoWindow{"show, DISPLAY unreachable", nowhere, {"show", "@"}},
                              NoWindow{"convert to tela, DISPLAY unreachable", nowhere, {"convert", "@", "tela"}}}) {
        expectNoWindow(c);
    }
}

}  // namespace
