// Grey, colour and binary images to and from 8-bit IplImages.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <functional>
#include <string>

#include "bridge_support.h"

using namespace bridge_test;

namespace {

// No pixel value the filling tests write equals this: grey reaches 37 in a 3 x 5 image, colour
// stays within 10..29, 100..119 and 200..219 in a 2 x 4 one, and binary gives 0 or 255. A byte
// that still holds 165 was therefore not written.
constexpr uint8_t kSentinel = 0xA5;
// The cast lets the value stand in the braced case tables, whose depth field is an int: braces
// refuse a conversion that narrows.
constexpr int kDepth8S = static_cast<int>(IPL_DEPTH_8S);  // the sign bit makes the macro unsigned

// Values are distinct for up to 15 rows of 16 columns and start at 1, so a pixel left at 0 shows.
// Pixel (2, 4) is 1 + 32 + 4 = 37.
uint8_t greyAt(int i, int j) { return static_cast<uint8_t>(1 + 16 * i + j); }
// The channels start 90 or more apart, so in the small images used here a swapped pair cannot pass
// for the right order. Blue would wrap past 255 from (3, 8) on, where 200 + 48 + 8 is 256.
COR colourAt(int i, int j) {
    return COR{static_cast<uint8_t>(10 + 16 * i + j), static_cast<uint8_t>(100 + 16 * i + j),
               static_cast<uint8_t>(200 + 16 * i + j)};
}
// Row 0 sets columns 0, 1, 5, 6 and so on; row 1 sets 2, 3, 7, 8. The period of 5 does not divide
// 32, so column 32 differs from column 0 in the first three rows, and a conversion that read the
// first word twice would be seen.
bool bitAt(int i, int j) { return (3 * i + j) % 5 < 2; }

IMGGRY greyImage(int rows, int cols) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = greyAt(i, j);
    return image;
}

IMGCOR colourImage(int rows, int cols) {
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = colourAt(i, j);
    return image;
}

IMGBIN binaryImage(int rows, int cols) {
    IMGBIN image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image.set(i, j, bitAt(i, j));
    return image;
}

// Row i starts i steps after imageData, whatever the origin field says. The bytes are read as
// unsigned because imageData is a char pointer, and a signed 255 would compare as -1.
const uint8_t* iplRow(const IplImage* image, int i) {
    return reinterpret_cast<const uint8_t*>(image->imageData) + static_cast<size_t>(i) * image->widthStep;
}

// The sizes come as rows then columns, the reverse of cvSize: width is compared with cols and
// height with rows. The null check stands first because the lines after it read the header.
void expectByteImage(const IplImage* image, int rows, int cols, int channels) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, cols);
    EXPECT_EQ(image->height, rows);
    EXPECT_EQ(image->nChannels, channels);
    EXPECT_EQ(image->depth, IPL_DEPTH_8U);
}

// Every byte of the header, padding included, to see that no field changed.
std::vector<uint8_t> headerBytes(const IplImage* image) {
    // Pointer fields such as imageData are compared by address, so a destination that was given
    // another buffer shows here too. The pixels themselves are not part of the copy.
    const auto* begin = reinterpret_cast<const uint8_t*>(image);
    return std::vector<uint8_t>(begin, begin + sizeof *image);
}

// The bytes after `row_bytes` in every row of `image` still hold kSentinel.
void expectSpareBytesUntouched(BufferImage& image, int row_bytes) {
    // The count is in bytes, not pixels: a colour row of 4 pixels passes 12. The scan runs from
    // there to the row step and stops at the first changed byte.
    for (int i = 0; i < image->height; ++i)
        for (int k = row_bytes; k < image->widthStep; ++k)
            ASSERT_EQ(image.row(i)[k], kSentinel) << "spare byte " << k << " of row " << i << " was written";
}

}  // namespace

// --- New IplImages -------------------------------------------------------

TEST(ImageToNewIpl, GreyBytesLandAtEachRowStep) {
    // Three 1-byte columns: cvCreateImage pads the rows to a step of 4.
    const IMGGRY image = greyImage(3, 3);
    OwnedIpl ipl(IMGGRY2zk(image));
    expectByteImage(ipl.get(), 3, 3, 1);
    // Without padding the test could not tell rows written at the step from rows written one after
    // the other: here pixel (1, 0) must lie at byte 4, not at byte 3.
    ASSERT_GT(ipl->widthStep, 3);
    // A second reading of the same bytes, through OpenCV's own view of the header, so that the
    // check does not rest on iplRow alone.
    const cv::Mat view = cv::cvarrToMat(ipl.get());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(iplRow(ipl.get(), i)[j], greyAt(i, j)) << i << "," << j;
            EXPECT_EQ(view.at<uint8_t>(i, j), greyAt(i, j)) << i << "," << j;
        }
}

TEST(ImageToNewIpl, ColourBytesAreBlueGreenRed) {
    IMGCOR image = colourImage(2, 3);
    // Plain numbers in the last pixel fix the order by hand: red 10, green 20 and blue 30 must
    // come out as the bytes 30, 20, 10.
    image(1, 2) = COR{10, 20, 30};
    OwnedIpl ipl(IMGCOR2zk(image));
    expectByteImage(ipl.get(), 2, 3, 3);
    // Pixel 2 of a row starts at byte 6, three bytes to a pixel; the row itself is found through
    // the step, as 9 bytes of colour are padded.
    const uint8_t* pixel = iplRow(ipl.get(), 1) + 2 * 3;
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    const cv::Mat view = cv::cvarrToMat(ipl.get());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const cv::Vec3b bgr = view.at<cv::Vec3b>(i, j);
            EXPECT_EQ(bgr, cv::Vec3b(image(i, j).b, image(i, j).g, image(i, j).r)) << i << "," << j;
        }
}

TEST(ImageToNewIpl, BinaryIs255WhereSetAcrossTheWordBoundary) {
    // 33 columns: pixel 32 is the most significant bit of each row's second word.
    IMGBIN image(3, 33);
    image.row(0)[1] = 0x80000000u;  // only pixel 32
    image.row(1)[0] = 0xFFFFFFFFu;  // pixels 0..31, not 32
    // Rows 0 and 1 are set as raw words, this one through set(), so the test holds the conversion
    // to both the bit layout and the class's own access.
    for (int j = 0; j < 33; ++j) image.set(2, j, bitAt(2, j));
    OwnedIpl ipl(IMGBIN2zk(image));
    expectByteImage(ipl.get(), 3, 33, 1);
    for (int j = 0; j < 33; ++j) {
        // Row 0 has just its last pixel set and row 1 all but its last. An error at the step from
        // the first word to the second therefore fails in one row or the other.
        EXPECT_EQ(iplRow(ipl.get(), 0)[j], j == 32 ? 255 : 0) << "row 0 column " << j;
        EXPECT_EQ(iplRow(ipl.get(), 1)[j], j < 32 ? 255 : 0) << "row 1 column " << j;
        EXPECT_EQ(iplRow(ipl.get(), 2)[j], bitAt(2, j) ? 255 : 0) << "row 2 column " << j;
    }
}

TEST(ImageToNewIpl, EmptyImagesGiveIplImagesOfTheirSize) {
    // Pairs of rows and columns. An image without pixels still gives a header, not a null pointer,
    // and the side that is not 0 is kept: 0 x 4 gives height 0 and width 4.
    const int sizes[][2] = {{0, 4}, {3, 0}, {0, 0}};
    for (const auto& size : sizes) {
        const int rows = size[0], cols = size[1];
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        OwnedIpl grey(IMGGRY2zk(IMGGRY(rows, cols)));
        expectByteImage(grey.get(), rows, cols, 1);
        OwnedIpl colour(IMGCOR2zk(IMGCOR(rows, cols)));
        expectByteImage(colour.get(), rows, cols, 3);
        OwnedIpl binary(IMGBIN2zk(IMGBIN(rows, cols)));
        expectByteImage(binary.get(), rows, cols, 1);
    }
}

// --- Filling an existing IplImage ----------------------------------------

// Destinations with spare row bytes and origin = 1: the pixels go top-down
// at each row step, nothing else of the destination changes.
TEST(ImageIntoIpl, GreyWritesOnlyPixelsTopDown) {
    // A step of 9 is neither the 5 bytes of a packed row nor the 8 of a row padded to a multiple
    // of 4, so the conversion has to take the step from the header: row 1 starts at byte 9.
    BufferImage dest(3, 5, IPL_DEPTH_8U, 1, 5 + 4, kSentinel);
    // An origin of 1 means bottom-up rows in an IplImage. The conversion must neither turn the
    // rows over nor reset the field, and the header is copied after this line so that the test's
    // own change does not count.
    dest->origin = 1;
    const std::vector<uint8_t> header = headerBytes(dest.get());
    IMGGRY2zk(greyImage(3, 5), dest.get());
    EXPECT_EQ(headerBytes(dest.get()), header) << "header fields changed";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(dest.row(i)[j], greyAt(i, j)) << i << "," << j;
    expectSpareBytesUntouched(dest, 5);
}

TEST(ImageIntoIpl, ColourWritesOnlyPixelsBlueGreenRed) {
    // Four pixels take 12 bytes and the step is 17, an odd number that no usual padding gives.
    BufferImage dest(2, 4, IPL_DEPTH_8U, 3, 4 * 3 + 5, kSentinel);
    dest->origin = 1;
    const std::vector<uint8_t> header = headerBytes(dest.get());
    IMGCOR2zk(colourImage(2, 4), dest.get());
    EXPECT_EQ(headerBytes(dest.get()), header) << "header fields changed";
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) {
            const uint8_t* pixel = dest.row(i) + 3 * j;
            EXPECT_EQ(pixel[0], colourAt(i, j).b) << i << "," << j;
            EXPECT_EQ(pixel[1], colourAt(i, j).g) << i << "," << j;
            EXPECT_EQ(pixel[2], colourAt(i, j).r) << i << "," << j;
        }
    expectSpareBytesUntouched(dest, 4 * 3);
}

TEST(ImageIntoIpl, BinaryWritesOnlyPixels) {
    // Unpacking whole words would write 64 bytes for 33 pixels, and the seven spare bytes after
    // column 32 would show it.
    BufferImage dest(2, 33, IPL_DEPTH_8U, 1, 33 + 7, kSentinel);
    dest->origin = 1;
    const std::vector<uint8_t> header = headerBytes(dest.get());
    IMGBIN2zk(binaryImage(2, 33), dest.get());
    EXPECT_EQ(headerBytes(dest.get()), header) << "header fields changed";
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 33; ++j) EXPECT_EQ(dest.row(i)[j], bitAt(i, j) ? 255 : 0) << i << "," << j;
    expectSpareBytesUntouched(dest, 33);
}

namespace {

// A destination that does not fit a 2 x 4 image of its kind; null for no image.
struct BadDestination {
    const char* what;
    int rows, cols, depth, channels;
    // When this is set the other numbers are not read, which is why the tables give them as 0.
    bool null;
};

// The low byte of an IPL depth is the number of bits and the sign flag lies far above it. The mask
// drops the flag: signed 8-bit gives 8 / 8 = 1 and 16-bit gives 2.
int bytesPerChannel(int depth) { return (depth & 255) / 8; }

// Runs one bad destination through both error modes and expects the same report in each, with
// header and bytes left as they were. The callback hides which conversion is being called.
void expectFillRefused(const BadDestination& bad, const std::string& message,
                       const std::function<void(IplImage*)>& fill) {
    SCOPED_TRACE(bad.what);
    for (ErroMode mode : kBothModes) {
        SCOPED_TRACE(modeName(mode));
        // With no destination there is no header or pixel to compare, so the report is all that
        // can be checked.
        if (bad.null) {
            expectReport(mode, message, [&] { fill(nullptr); });
            continue;
        }
        // The buffer is a sound image of its own format with three spare bytes a row: four 16-bit
        // pixels give 4 * 1 * 2 + 3 = 11. What makes it unfit is thus the size or format, not a
        // short step.
        const int step = bad.cols * bad.channels * bytesPerChannel(bad.depth) + 3;
        // Made anew for each mode, so that a write in the first mode cannot be mistaken for one in
        // the second.
        BufferImage dest(bad.rows, bad.cols, bad.depth, bad.channels, step, kSentinel);
        const std::vector<uint8_t> header = headerBytes(dest.get());
        expectReport(mode, message, [&] { fill(dest.get()); });
        EXPECT_EQ(headerBytes(dest.get()), header) << "header fields changed";
        // Compares the whole buffer, spare bytes included, so even a partial write before the
        // refusal fails.
        EXPECT_EQ(dest.bytes(), std::vector<uint8_t>(dest.bytes().size(), kSentinel)) << "pixels were written";
    }
}

}  // namespace

// Each destination with pixels differs from the fitting one, 2 x 4 with one unsigned 8-bit
// channel, in a single property. The signed case has the very same byte count, so a check of sizes
// alone would let it through.
TEST(ImageIntoIpl, GreyRefusesAnUnfitDestination) {
    const BadDestination cases[] = {
        {"one column narrower", 2, 3, IPL_DEPTH_8U, 1, false},
        {"one row shorter", 1, 4, IPL_DEPTH_8U, 1, false},
        {"right size, three channels", 2, 4, IPL_DEPTH_8U, 3, false},
        {"16-bit depth", 2, 4, IPL_DEPTH_16U, 1, false},
        {"signed 8-bit depth", 2, 4, kDepth8S, 1, false},
        {"null destination", 0, 0, 0, 0, true},
    };
    const IMGGRY image = greyImage(2, 4);
    for (const BadDestination& bad : cases)
        expectFillRefused(bad, "Erro: IMGGRY2zk", [&](IplImage* dest) { IMGGRY2zk(image, dest); });
}

// The one-channel case has rows of 4 + 3 = 7 bytes where a colour row needs 12, so writing before
// checking the channels would run over the row.
TEST(ImageIntoIpl, ColourRefusesAnUnfitDestination) {
    const BadDestination cases[] = {
        {"one column narrower", 2, 3, IPL_DEPTH_8U, 3, false},
        {"one row shorter", 1, 4, IPL_DEPTH_8U, 3, false},
        {"right size, one channel", 2, 4, IPL_DEPTH_8U, 1, false},
        {"16-bit depth", 2, 4, IPL_DEPTH_16U, 3, false},
        {"null destination", 0, 0, 0, 0, true},
    };
    const IMGCOR image = colourImage(2, 4);
    for (const BadDestination& bad : cases)
        expectFillRefused(bad, "Erro: IMGCOR2zk", [&](IplImage* dest) { IMGCOR2zk(image, dest); });
}

TEST(ImageIntoIpl, BinaryRefusesAnUnfitDestination) {
    const BadDestination cases[] = {
        {"one column narrower", 2, 3, IPL_DEPTH_8U, 1, false},
        {"one row shorter", 1, 4, IPL_DEPTH_8U, 1, false},
        {"right size, three channels", 2, 4, IPL_DEPTH_8U, 3, false},
        {"16-bit depth", 2, 4, IPL_DEPTH_16U, 1, false},
        {"null destination", 0, 0, 0, 0, true},
    };
    IMGBIN image(2, 4);
    // With all pixels set, whatever was written would be 255, which differs from the filler.
    image.fill(true);
    for (const BadDestination& bad : cases)
        expectFillRefused(bad, "Erro: IMGBIN2zk", [&](IplImage* dest) { IMGBIN2zk(image, dest); });
}

// --- Reading an IplImage -------------------------------------------------

// Sources with spare row bytes full of non-zero junk and origin = 1: only the
// pixels are read, top-down at each row step.
TEST(IplToImage, GreyReadsRowsTopDownThroughTheStep) {
    BufferImage src(3, 5, IPL_DEPTH_8U, 1, 5 + 3, kSentinel);
    src->origin = 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) src.row(i)[j] = greyAt(i, j);
    // Starts at another size with a pixel of its own, so the conversion has to resize the image
    // and replace what it held.
    IMGGRY image(1, 1);
    image(0, 0) = 99;
    zk2IMGGRY(src.get(), image);
    ASSERT_EQ(image.rows(), 3);
    ASSERT_EQ(image.cols(), 5);
    // The expected values come from OpenCV's reading of the same header rather than from greyAt,
    // so both must agree on where each row starts.
    const cv::Mat view = cv::cvarrToMat(src.get());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(image(i, j), view.at<uint8_t>(i, j)) << i << "," << j;
}

TEST(IplToImage, ColourReadsBlueGreenRed) {
    BufferImage src(2, 3, IPL_DEPTH_8U, 3, 3 * 3 + 2, kSentinel);
    src->origin = 1;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            uint8_t* pixel = src.row(i) + 3 * j;
            pixel[0] = colourAt(i, j).b;
            pixel[1] = colourAt(i, j).g;
            pixel[2] = colourAt(i, j).r;
        }
    // The last pixel gets its bytes by hand, so the expected COR{10, 20, 30} does not depend on
    // the pattern used for the others.
    uint8_t* last = src.row(1) + 3 * 2;
    last[0] = 30;
    last[1] = 20;
    last[2] = 10;
    IMGCOR image;
    zk2IMGCOR(src.get(), image);
    ASSERT_EQ(image.rows(), 2);
    ASSERT_EQ(image.cols(), 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const COR expected = i == 1 && j == 2 ? COR{10, 20, 30} : colourAt(i, j);
            EXPECT_EQ(image(i, j), expected) << i << "," << j;
        }
}

TEST(IplToImage, BinarySetsEveryNonZeroByteAndRewritesEveryBit) {
    // Spare bytes are 0xFF: a read past the row would set bits that must stay clear.
    BufferImage src(2, 33, IPL_DEPTH_8U, 1, 33 + 3, 0xFF);
    // Clears the 33 pixel bytes and leaves the three spare ones at 0xFF. Were those read as
    // columns 33 to 35, the second word would gain the bits 0x70000000.
    std::memset(src.row(0), 0, 33);
    std::memset(src.row(1), 0, 33);
    src.row(0)[32] = 1;  // most significant bit of the second word
    // Small and large values stand for set pixels: 1 and 7 would be lost if the conversion cut at
    // half scale instead of testing for zero.
    src.row(1)[0] = 1;
    src.row(1)[1] = 128;
    src.row(1)[2] = 255;
    src.row(1)[31] = 7;
    IMGBIN image(2, 33);  // same size, so only the conversion can clear it
    image.fill(true);
    zk2IMGBIN(src.get(), image);
    ASSERT_EQ(image.rows(), 2);
    ASSERT_EQ(image.cols(), 33);
    ASSERT_EQ(image.words(), 2);
    EXPECT_EQ(image.row(0)[0], 0u);
    EXPECT_EQ(image.row(0)[1], 0x80000000u);
    // Pixel 0 is the top bit of a word. Pixels 0, 1 and 2 give 0xE0000000 and pixel 31 gives the
    // lowest bit, 1.
    EXPECT_EQ(image.row(1)[0], 0xE0000001u);
    EXPECT_EQ(image.row(1)[1], 0u);
}

TEST(IplToImage, EmptyIplImagesGiveEmptyImagesOfTheirSize) {
    const int sizes[][2] = {{0, 4}, {3, 0}};
    for (const auto& size : sizes) {
        const int rows = size[0], cols = size[1];
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        OwnedIpl grey_src(cvCreateImage(cvSize(cols, rows), IPL_DEPTH_8U, 1));
        OwnedIpl colour_src(cvCreateImage(cvSize(cols, rows), IPL_DEPTH_8U, 3));
        // The destinations start with pixels, so keeping the old 2 x 2 size would fail. The grey
        // source also serves the binary reading, which takes the same one-channel format.
        IMGGRY grey(2, 2);
        IMGCOR colour(2, 2);
        IMGBIN binary(2, 2);
        zk2IMGGRY(grey_src.get(), grey);
        zk2IMGCOR(colour_src.get(), colour);
        zk2IMGBIN(grey_src.get(), binary);
        EXPECT_EQ(grey.rows(), rows);
        EXPECT_EQ(grey.cols(), cols);
        EXPECT_EQ(colour.rows(), rows);
        EXPECT_EQ(colour.cols(), cols);
        EXPECT_EQ(binary.rows(), rows);
        EXPECT_EQ(binary.cols(), cols);
    }
}

namespace {

// A source that is not an 8-bit image of the wanted channel count; null for none.
struct BadSource {
    const char* what;
    int depth, channels;
    bool null;
};

// Runs one bad source through both error modes and expects the report and an unchanged
// destination. The type of `read` picks the overload that takes an IplImage from those of the same
// name.
template <class Image>
void expectReadRefused(const BadSource& bad, const std::string& message, const Image& before,
                       void (*read)(const IplImage*, Image&)) {
    SCOPED_TRACE(bad.what);
    for (ErroMode mode : kBothModes) {
        SCOPED_TRACE(modeName(mode));
        // The source is 3 rows by 5 columns while the destinations are 2 x 2, so an image resized
        // before the refusal would be noticed.
        OwnedIpl src(bad.null ? nullptr : cvCreateImage(cvSize(5, 3), bad.depth, bad.channels));
        // Gives the pixels a known value, since cvCreateImage leaves them unset. The null case has
        // nothing to fill.
        if (src.get()) cvSet(src.get(), cvScalarAll(1));
        Image image = before;
        expectReport(mode, message, [&] { read(src.get(), image); });
        EXPECT_TRUE(samePixels(image, before)) << "destination changed";
    }
}

}  // namespace

// A null source is reported in the same words as a wrong format; the reading has no message of its
// own for it.
TEST(IplToImage, GreyRefusesAnotherFormat) {
    const BadSource cases[] = {
        {"three channels", IPL_DEPTH_8U, 3, false}, {"16-bit depth", IPL_DEPTH_16U, 1, false},
        {"signed 8-bit depth", kDepth8S, 1, false}, {"float depth", IPL_DEPTH_32F, 1, false},
        {"null source", 0, 0, true},
    };
    for (const BadSource& bad : cases)
        expectReadRefused(bad, "Erro: zk2IMGGRY formato invalido", greyImage(2, 2), &zk2IMGGRY);
}

TEST(IplToImage, ColourRefusesAnotherFormat) {
    const BadSource cases[] = {
        {"one channel", IPL_DEPTH_8U, 1, false}, {"four channels", IPL_DEPTH_8U, 4, false},
        {"16-bit depth", IPL_DEPTH_16U, 3, false}, {"null source", 0, 0, true},
    };
    for (const BadSource& bad : cases)
        expectReadRefused(bad, "Erro: zk2IMGCOR formato invalido", colourImage(2, 2), &zk2IMGCOR);
}

TEST(IplToImage, BinaryRefusesAnotherFormat) {
    const BadSource cases[] = {
        {"three channels", IPL_DEPTH_8U, 3, false}, {"16-bit depth", IPL_DEPTH_16U, 1, false},
        {"null source", 0, 0, true},
    };
    // This destination has row 0 set and row 1 clear, so either clearing it or filling it would
    // show.
    for (const BadSource& bad : cases)
        expectReadRefused(bad, "Erro: zk2IMGBIN formato invalido", binaryImage(2, 2), &zk2IMGBIN);
}
