// ocelo convert, info and show: formats in and out with the pixel kind and
// values kept, the size, kind and type code of files, and a window closed
// by a key.
#include <algorithm>
#include <cstdlib>

#include "apps/cli_support.h"
#include "common/same_pixels.h"

namespace {

using namespace clitest;

IMGCOR colourPicture(int rows, int cols) {
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            image(i, j) = COR{static_cast<uint8_t>(9 * i), static_cast<uint8_t>(5 * j), static_cast<uint8_t>(i + j)};
    return image;
}

IMGBIN binaryPicture(int rows, int cols) {
    IMGBIN image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image.set(i, j, (i * j) % 3 == 0);
    return image;
}

IMGFLT floatPicture(int rows, int cols) {
    IMGFLT image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = 0.1f * i - 1.7f * j + 1e-3f;
    return image;
}

// The test files, written by the image library (and OpenCV for PNG).
void writeFiles(const ScratchDir& dir) {
    imp(roughGrey(13, 17, 1), dir.file("grey.pgm"));
    imp(colourPicture(13, 17), dir.file("colour.ppm"));
    imp(binaryPicture(13, 17), dir.file("binary.pbm"));
    imp(floatPicture(13, 17), dir.file("values.img"));
    zkImp(roughGrey(13, 17, 1), dir.file("grey.png"));
    zkImp(colourPicture(13, 17), dir.file("colour.png"));
}

struct InfoCase {
    const char* file;
    const char* kind;
    int code;
    const char* storage;  // channels bits alpha format
};

const InfoCase kInfo[] = {
    {"grey.pgm", "grey", 1, "1 8 no pgm"},      {"colour.ppm", "colour", 2, "3 8 no ppm"},
    {"binary.pbm", "binary", 4, "1 1 no pbm"},  {"values.img", "float", 32, "1 32 no img"},
    {"grey.png", "grey", 0, "1 8 no png"},      {"colour.png", "colour", 0, "3 8 no png"},
};

TEST(Info, PrintsSizeKindAndTypeCode) {
    ScratchDir dir;
    writeFiles(dir);
    for (const InfoCase& c : kInfo) {
        SCOPED_TRACE(c.file);
        const Outcome run = ocelo({"info", dir.file(c.file)}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, std::string("13 17 ") + c.kind + " " + std::to_string(c.code) + " " + c.storage + "\n");
    }
}

struct ConvertCase {
    const char* from;
    const char* to;
    const char* kind;  // of the pixels compared
    int code;          // TipoImg of the result
};

const ConvertCase kConversions[] = {
    {"grey.pgm", "a.png", "grey", 0},      {"grey.png", "a.bmp", "grey", 6},
    {"grey.pgm", "a.tga", "grey", 10},     {"colour.ppm", "a.png", "colour", 0},
    {"colour.png", "a.ppm", "colour", 2},  {"colour.ppm", "a.bmp", "colour", 7},
    {"binary.pbm", "a.bmp", "binary", 5},  {"binary.pbm", "a.png", "grey", 0},
    {"values.img", "a.txt", "float", 67},  {"values.img", "a.mat", "float", 63},
};

using testcommon::samePixels;

TEST(Convert, KeepsThePixelKindAndValues) {
    ScratchDir dir;
    writeFiles(dir);
    for (const ConvertCase& c : kConversions) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        std::filesystem::remove(dir.file(c.to));
        const Outcome run = ocelo({"convert", dir.file(c.from), dir.file(c.to)}, dir);
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(TipoImg(dir.file(c.to)), c.code);

        const std::string kind = c.kind;
        const std::string from = dir.file(c.from), to = dir.file(c.to);
        if (std::string(c.from) == "binary.pbm") {
            IMGBIN a, b;
            le(a, from);
            zkLe(b, to);
            ASSERT_EQ(b.rows(), 13);
            for (int i = 0; i < 13; ++i)
                for (int j = 0; j < 17; ++j) EXPECT_EQ(a.get(i, j), b.get(i, j));
        } else if (kind == "grey") {
            IMGGRY a, b;
            zkLe(a, from);
            zkLe(b, to);
            EXPECT_TRUE(samePixels(b, a));
        } else if (kind == "colour") {
            IMGCOR a, b;
            zkLe(a, from);
            zkLe(b, to);
            EXPECT_TRUE(samePixels(b, a));
        } else {
            IMGFLT a, b;
            le(a, from);
            le(b, to);
            EXPECT_TRUE(samePixels(b, a)) << "float data exactly";
        }
    }
}

// Windows need a display: this test runs under a virtual one (ctest's
// apps_show), with the key sent as in the window tests.
TEST(Show, AKeyClosesTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ScratchDir dir;
    zkImp(colourPicture(40, 60), dir.file("shown.png"));
    // A key sent before the window takes input is lost on a busy machine, so
    // q is sent again every half second for as long as the window exists.
    const std::string send = "(timeout 20 xdotool search --sync --name '^shown.png$'; "
                             "for i in $(seq 60); do timeout 5 xdotool search --name '^shown.png$' windowfocus "
                             "key q || break; sleep 0.5; done) >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(send.c_str()), 0);
    const Outcome run = runProgram({"/usr/bin/timeout", "40", OCELO_TOOL, "show", dir.file("shown.png")}, dir);
    EXPECT_EQ(run.status, 0) << describe(run) << "(124: no key reached the window)";
    EXPECT_EQ(run.out, "");
}

TEST(Show, WithoutADisplayItSaysSo) {
    ScratchDir dir;
    zkImp(colourPicture(4, 6), dir.file("shown.png"));
    const Outcome run = runProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", OCELO_TOOL, "show",
                                dir.file("shown.png")},
                               dir);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
}

}  // namespace
