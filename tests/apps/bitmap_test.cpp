// Grey and colour pictures go to a .pbm file (black and white) only with
// --threshold N, which sets the pixels above N; without it every subcommand
// that could write one refuses, with a hint and before writing anything.
// Binary images (Canny's edges, a binary file) go to .pbm as they are. The
// pixels are checked with Pillow as an independent reader.
#include <unistd.h>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

// A ramp of every grey value, so that N and N + 1 both occur.
IMGGRY ramp() {
    IMGGRY image(16, 16);
    for (int k = 0; k < 256; ++k) image.data()[k] = static_cast<uint8_t>(k);
    return image;
}

struct Pictures {
    ScratchDir dir;
    Pictures() {
        zkImp(ramp(), dir.file("ramp.png"));
        IMGGRY scene = roughGrey(60, 80, 1);
        drawDisc(scene, 30, 40, 12, 230);
        imp(scene, dir.file("scene.pgm"));
        imp(cut(scene, 10, 12, 9, 9), dir.file("patch.pgm"));
        IMGCOR colour(20, 30);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 30; ++j) colour(i, j) = j < 15 ? COR{200, 40, 10} : COR{250, 240, 230};
        imp(colour, dir.file("colour.ppm"));
    }
    std::string operator()(const std::string& name) const { return dir.file(name); }
};

TEST(Bitmap, GreyOrColourToPbmWithoutThresholdIsRefusedWithAHint) {
    const Pictures p;
    const std::vector<std::vector<std::string>> cases = {
        {"convert", p("ramp.png"), p("o.pbm")},
        {"convert", p("colour.ppm"), p("o.pbm")},
        {"convert", p("ramp.png"), "-", "--format", "pbm"},
        {"gauss", p("scene.pgm"), "--sigma", "2", "--out", p("o.pbm")},
        {"pyramid", p("scene.pgm"), "--out", p("o.pbm")},
        {"ncc", p("scene.pgm"), p("patch.pgm"), "--out", p("o.pbm")},
        {"ncc", p("scene.pgm"), p("patch.pgm"), "--draw", p("o.pbm")},
        {"multncc", p("scene.pgm"), p("patch.pgm"), "--draw", p("o.PBM")},
        {"circles", p("scene.pgm"), "--rmin", "8", "--rmax", "16", "--out", p("o.pbm")},
        {"conv", p("scene.pgm"), p("patch.pgm"), "--out", p("o.pbm")},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " ... " + args.back());
        const Outcome run = ocelo(args, p.dir);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_TRUE(holdsAll(firstLine(run.err), {"black and white", "--threshold N"})) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(p("o.pbm")));
        EXPECT_FALSE(std::filesystem::exists(p("o.PBM")));
    }
    for (const char* bad : {"-1", "256", "half"}) {
        const Outcome run = ocelo({"convert", p("ramp.png"), p("o.pbm"), "--threshold", bad}, p.dir);
        EXPECT_EQ(run.status, 2) << bad << "\n" << describe(run);
    }
}

// argv[1]: the picture the threshold was taken of; argv[2]: the .pbm;
// argv[3]: N. Prints how many pixels differ from "above N", and how many
// are set.
const char* const kCompare = R"(
import sys
import numpy
from PIL import Image
grey = numpy.array(Image.open(sys.argv[1]).convert('L')).astype(int)
bits = numpy.array(Image.open(sys.argv[2]))
assert bits.dtype == bool and bits.shape == grey.shape, (bits.dtype, bits.shape, grey.shape)
print(int(((grey > int(sys.argv[3])) != bits).sum()), int(bits.sum()))
)";

TEST(Bitmap, ThresholdSetsThePixelsAboveIt) {
    const Pictures p;
    for (const char* threshold : {"0", "127", "128", "254", "255"}) {
        SCOPED_TRACE(threshold);
        const Outcome run = ocelo({"convert", p("ramp.png"), p("ramp.pbm"), "--threshold", threshold}, p.dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const Outcome compared = python(kCompare, {p("ramp.png"), p("ramp.pbm"), threshold}, p.dir);
        // Every value occurs once: 255 - N of them lie above N.
        EXPECT_EQ(compared.out, "0 " + std::to_string(255 - std::stoi(threshold)) + "\n") << describe(compared);
    }
    // The same rule for what other subcommands write: their grey picture,
    // thresholded.
    struct Case {
        std::vector<std::string> picture;  // the run that writes the grey or colour picture
        std::vector<std::string> bitmap;   // the same run to a .pbm
    };
    const Case cases[] = {
        {{"gauss", p("scene.pgm"), "--sigma", "2", "--out", p("g.png")},
         {"gauss", p("scene.pgm"), "--sigma", "2", "--out", p("g.pbm"), "--threshold", "100"}},
        {{"pyramid", p("scene.pgm"), "--out", p("g.png")},
         {"pyramid", p("scene.pgm"), "--out", p("g.pbm"), "--threshold", "100"}},
        {{"conv", p("scene.pgm"), p("patch.pgm"), "--out", p("g.png")},
         {"conv", p("scene.pgm"), p("patch.pgm"), "--out", p("g.pbm"), "--threshold", "100"}},
        {{"convert", p("colour.ppm"), p("g.png")}, {"convert", p("colour.ppm"), p("g.pbm"), "--threshold", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmap[0]);
        ASSERT_EQ(ocelo(c.picture, p.dir).status, 0);
        const Outcome run = ocelo(c.bitmap, p.dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        const Outcome compared = python(kCompare, {p("g.png"), p("g.pbm"), "100"}, p.dir);
        EXPECT_EQ(compared.out.substr(0, 2), "0 ") << describe(compared);
        EXPECT_NE(compared.out, "0 0\n") << "some pixels are set";
    }
}

TEST(Bitmap, BinaryImagesGoToPbmAsTheyAre) {
    const Pictures p;
    const Outcome edges =
        ocelo({"canny", p("scene.pgm"), "--low", "50", "--high", "150", "--out", p("edges.pbm")}, p.dir);
    ASSERT_EQ(edges.status, 0) << describe(edges);
    ASSERT_EQ(ocelo({"canny", p("scene.pgm"), "--low", "50", "--high", "150", "--out", p("edges.png")}, p.dir).status,
              0);
    // The edges are 255 in the picture: "above 254" is every edge pixel.
    const Outcome compared = python(kCompare, {p("edges.png"), p("edges.pbm"), "254"}, p.dir);
    EXPECT_EQ(compared.out, "0 " + edges.rows()[0][2] + "\n") << describe(compared);

    const Outcome copied = ocelo({"convert", p("edges.pbm"), p("copy.pbm")}, p.dir);
    ASSERT_EQ(copied.status, 0) << describe(copied);
    EXPECT_EQ(slurp(p("copy.pbm")), slurp(p("edges.pbm")));
}

}  // namespace
