// ocelo demo into a scratch directory: every check passes and every picture
// is there.
#include "apps/cli_support.h"

namespace {

using namespace clitest;

// Runs the demo once and judges it by its exit status, its printed report and the pictures it
// leaves, reading two back to check their sizes.
TEST(Demo, FindsWhatItPlacedAndWritesThePictures) {
    ScratchDir dir;
    // Neither nested nor demo exists yet, so the command has to create both levels.
    const std::string out = dir.file("nested/demo");
    const Outcome run = ocelo({"demo", out}, dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("checks passed"), std::string::npos) << run.out;
    for (const char* name : {"scene.png", "template_single.png", "template_masked.png", "template_stack0.png",
                             "ncc.png", "ncc_mask.png", "multncc_abs.png", "matches.png", "edges.png",
                             "accumulator_r30.png", "circles.png", "pyramid.png"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + name)) << name;
    }
    IMGGRY scene;
    zkLe(scene, out + "/scene.png");
    EXPECT_EQ(scene.rows(), 480);
    EXPECT_EQ(scene.cols(), 640);
    IMGGRY layout;
    zkLe(layout, out + "/pyramid.png");
    // One and a half times the scene's width of 640.
    EXPECT_EQ(layout.cols(), 960);
}

}  // namespace
