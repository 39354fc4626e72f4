// Every image type written to every lossless format and read back into
// every type gives the pixels that the conversion rules promise.
#include <string>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

const char* const kLossless[] = {"pgm", "ppm", "pbm", "bmp", "tga", "mat", "txt", "img"};

struct Size {
    int rows, cols;
};
// One pixel, rows shorter than a word with odd padding, and rows over two words.
const Size kSizes[] = {{1, 1}, {13, 37}, {3, 70}};

template <class Image>
Image sample(int rows, int cols, unsigned seed);
template <>
IMGGRY sample(int rows, int cols, unsigned seed) { return randomGrey(rows, cols, seed); }
template <>
IMGCOR sample(int rows, int cols, unsigned seed) { return randomColour(rows, cols, seed); }
template <>
IMGBIN sample(int rows, int cols, unsigned seed) { return randomBinary(rows, cols, seed); }
template <>
IMGFLT sample(int rows, int cols, unsigned seed) { return randomFloat(rows, cols, seed); }

class RoundTrip : public FileTest {
protected:
    // Writes `image` under each suffix and reads it into To.
    template <class From, class To>
    void check(const From& image) {
        for (const char* suffix : kLossless) {
            SCOPED_TRACE(suffix);
            const std::string file = path(std::string("image.") + suffix);
            imp(image, file);
            To read;
            le(read, file);
            EXPECT_TRUE(samePixels(read, readBack<To>(storedForm(suffix, image))));
        }
    }

    template <class From>
    void checkAllTargets() {
        unsigned seed = 1;
        for (const Size& size : kSizes) {
            SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
            const From image = sample<From>(size.rows, size.cols, seed++);
            check<From, IMGGRY>(image);
            check<From, IMGCOR>(image);
            check<From, IMGBIN>(image);
            check<From, IMGFLT>(image);
        }
    }
};

TEST_F(RoundTrip, GreyImages) { checkAllTargets<IMGGRY>(); }
TEST_F(RoundTrip, ColourImages) { checkAllTargets<IMGCOR>(); }
TEST_F(RoundTrip, BinaryImages) { checkAllTargets<IMGBIN>(); }
TEST_F(RoundTrip, FloatImages) { checkAllTargets<IMGFLT>(); }

// Float values at the edges of the conversion to grey, and that the
// float formats keep exactly.
TEST_F(RoundTrip, UnusualFloats) {
    const float values[] = {0.5f, 1.5f, 2.5f, 254.5f, 255.5f, -0.5f, -1e30f, 1e30f, 1e-40f, -0.0f,
                            3.14159274f, 16777217.0f, INFINITY, -INFINITY, NAN, 1.17549435e-38f};
    const int n = static_cast<int>(sizeof values / sizeof values[0]);
    IMGFLT image(2, n);
    for (int j = 0; j < n; ++j) {
        image(0, j) = values[j];
        image(1, j) = -values[j];
    }
    for (const char* suffix : {"mat", "txt", "img"}) {
        SCOPED_TRACE(suffix);
        const std::string file = path(std::string("unusual.") + suffix);
        imp(image, file);
        IMGFLT read;
        le(read, file);
        EXPECT_TRUE(samePixels(read, image));
        for (int j = 0; j < n; ++j) EXPECT_EQ(std::signbit(image(0, j)), std::signbit(read(0, j))) << j;
    }
    imp(image, path("unusual.pgm"));
    IMGGRY grey;
    le(grey, path("unusual.pgm"));
    EXPECT_TRUE(samePixels(grey, greyOf(image)));
    EXPECT_EQ(grey(0, 0), 0);    // 0.5 to even
    EXPECT_EQ(grey(0, 1), 2);    // 1.5
    EXPECT_EQ(grey(0, 2), 2);    // 2.5
    EXPECT_EQ(grey(0, 3), 254);  // 254.5
    EXPECT_EQ(grey(0, 4), 255);
    EXPECT_EQ(grey(0, 14), 0);  // NaN
}

// The suffix is compared without regard to case, and jpg and jpeg are one format.
TEST_F(RoundTrip, SuffixCase) {
    const IMGGRY image = randomGrey(4, 5, 9);
    for (const char* name : {"a.PGM", "b.Bmp", "c.TGA", "d.MaT", "e.TXT", "f.IMG", "g.JPEG", "h.JpG"}) {
        SCOPED_TRACE(name);
        imp(image, path(name));
        IMGGRY read;
        le(read, path(name));
        EXPECT_EQ(read.rows(), 4);
        EXPECT_EQ(read.cols(), 5);
    }
}

}  // namespace
}  // namespace io_test
