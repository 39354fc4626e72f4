// Which writer each name reaches: imp (the image library) or OpenCV. A write
// into a folder that does not exist tells them apart: imp reports through
// erro (Erro), OpenCV throws cv::Exception.
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "io/io_support.h"

namespace {

using iotest::ScratchDir;

enum class Writer { Imp, OpenCV };

// EXPECT_EQ compares two const char* by address, so both sides of a comparison must come from this
// function, where one writer gives one literal.
const char* writerName(Writer w) { return w == Writer::Imp ? "imp" : "OpenCV"; }

// The type of the exception alone decides. One that is neither Erro nor cv::Exception passes
// through to the test framework.
template <class Write>
Writer whoWrites(Write&& write) {
    try {
        write();
    } catch (const Erro&) {
        return Writer::Imp;
    } catch (const cv::Exception&) {
        return Writer::OpenCV;
    }
    // The failure is recorded without ending the test; the value returned after it only completes
    // the function.
    ADD_FAILURE() << "a write into a missing folder reported nothing";
    return Writer::Imp;
}

// The rows of kRoutes fill these members by position, so their order must stay that of the table's
// columns.
struct Route {
    const char* suffix;
    Writer grey, colour, real, binary, ipl;
};

constexpr Writer I = Writer::Imp;
constexpr Writer O = Writer::OpenCV;

// suffix     IMGGRY IMGCOR IMGFLT IMGBIN IplImage (grey)
const Route kRoutes[] = {
    {"tga", I, I, I, I, I},   {"txt", I, I, I, I, I}, {"mat", I, I, I, I, I},  {"img", I, I, I, I, I},
    {"jpg", I, I, I, I, I},   {"pgm", I, O, I, I, I}, {"ppm", O, I, O, O, I},  {"bmp", O, O, O, I, O},
    {"pbm", O, O, O, I, O},   {"png", O, O, O, O, O}, {"jpeg", O, O, O, O, O}, {"jpgx", I, I, I, I, I},
    {"imgz", I, I, I, I, I},  {"JPG", O, O, O, O, O}, {"Pgm", O, O, O, O, O},  {"TXT", O, O, O, O, O},
};

// One test per row of kRoutes. The rows show that case counts ("jpg" goes to imp, "JPG" to OpenCV)
// and that a longer suffix can follow its beginning ("jpgx" goes to imp), while "jpeg" goes to
// OpenCV.
class WriteRouting : public ::testing::TestWithParam<Route> {};

TEST_P(WriteRouting, EachTypeReachesTheWriterOfItsSuffix) {
    const Route& route = GetParam();
    const std::string name = std::string("/nonexistent-ocelo-folder/x.") + route.suffix;
    const IMGGRY grey = iotest::greyRamp(4, 5);
    const IMGCOR colour = iotest::colourRamp(4, 5);
    IMGFLT real;
    real = grey;
    const IMGBIN binary = iotest::checkerboard(4, 5);
    // Made from the grey image, yet not routed like it: for "ppm" the IMGGRY goes to OpenCV and
    // this one to imp.
    IplImage* ipl = IMGGRY2zk(grey);

    EXPECT_EQ(writerName(whoWrites([&] { zkImp(grey, name); })), writerName(route.grey)) << "IMGGRY";
    EXPECT_EQ(writerName(whoWrites([&] { zkImp(colour, name); })), writerName(route.colour)) << "IMGCOR";
    EXPECT_EQ(writerName(whoWrites([&] { zkImp(real, name); })), writerName(route.real)) << "IMGFLT";
    EXPECT_EQ(writerName(whoWrites([&] { zkImp(binary, name); })), writerName(route.binary)) << "IMGBIN";
    EXPECT_EQ(writerName(whoWrites([&] { zkImp(ipl, name); })), writerName(route.ipl)) << "IplImage";
    cvReleaseImage(&ipl);
}

// The suffix becomes the test's name, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Suffixes, WriteRouting, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.suffix); });

TEST(WriteRouting, TelaIsOnlyTheWholeLowerCaseName) {
    // "Tela" and "dir/tela" are file names without a suffix that OpenCV knows.
    const IMGGRY grey = iotest::greyRamp(3, 3);
    EXPECT_THROW(zkImp(grey, "/nonexistent-ocelo-folder/Tela"), cv::Exception);
    EXPECT_THROW(zkImp(grey, "/nonexistent-ocelo-folder/tela"), cv::Exception);
    // This suffix is one OpenCV can encode, unlike the two names above, yet the write must still
    // end in OpenCV's exception.
    EXPECT_THROW(zkImp(grey, "/nonexistent-ocelo-folder/tela.png"), cv::Exception);
}

TEST(WriteFiles, FloatAsPngIsTheEightBitGreyConversion) {
    ScratchDir dir;
    IMGFLT real(3, 4);
    // Values below 0 and above 255 test the clamping; 0.5, 1.5 and 2.5 are ties, where rounding to
    // even (0, 2, 2) and rounding up (1, 2, 3) differ.
    const float values[] = {-5.0f, 0.4f, 0.5f, 1.5f, 2.5f, 100.49f, 254.5f, 255.0f, 300.0f, 17.0f, 128.6f, 3.0f};
    for (int k = 0; k < 12; ++k) real.data()[k] = values[k];
    zkImp(real, dir.file("f.png"));
    const cv::Mat read = cv::imread(dir.file("f.png"), cv::IMREAD_UNCHANGED);
    // IMREAD_UNCHANGED keeps the type stored in the file, so this sees a colour or 16-bit PNG. It
    // must hold before at<uint8_t> reads pixels below.
    ASSERT_EQ(read.type(), CV_8UC1);
    ASSERT_EQ(read.rows, 3);
    ASSERT_EQ(read.cols, 4);
    // The expected pixels come from the library's own conversion, so the test ties the file to
    // that conversion and not to fixed numbers.
    const IMGGRY expected(real);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(read.at<uint8_t>(i, j), expected(i, j)) << i << "," << j;
}

TEST(WriteFiles, FloatAsImgKeepsTheFloatData) {
    ScratchDir dir;
    IMGFLT real(2, 3);
    // A negative, fractions, a value far above 255 and a tiny one: an 8-bit form would lose them,
    // and the comparison below is exact.
    const float values[] = {-1.25f, 0.1f, 3.0e7f, 255.5f, 1e-20f, 42.0f};
    for (int k = 0; k < 6; ++k) real.data()[k] = values[k];
    zkImp(real, dir.file("f.img"));
    // Checks the type in the file itself, before reading it into an IMGFLT.
    EXPECT_EQ(TipoImg(dir.file("f.img")), vimbra::kImgFloat);
    IMGFLT back;
    zkLe(back, dir.file("f.img"));
    ASSERT_EQ(back.rows(), 2);
    ASSERT_EQ(back.cols(), 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back.data()[k], values[k]);
}

TEST(WriteFiles, BinaryThroughOpenCVIsWrittenAsZeroAnd255) {
    ScratchDir dir;
    const IMGBIN binary = iotest::checkerboard(5, 7);
    zkImp(binary, dir.file("b.png"));
    const cv::Mat read = cv::imread(dir.file("b.png"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.type(), CV_8UC1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j) EXPECT_EQ(read.at<uint8_t>(i, j), binary.get(i, j) ? 255 : 0);
}

TEST(WriteFiles, ColourThroughOpenCVKeepsTheColours) {
    ScratchDir dir;
    const IMGCOR colour = iotest::colourRamp(4, 6);
    zkImp(colour, dir.file("c.png"));
    const cv::Mat read = cv::imread(dir.file("c.png"), cv::IMREAD_COLOR);
    ASSERT_EQ(read.rows, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) {
            // OpenCV keeps blue first, so index 2 is compared with r and index 0 with b.
            const cv::Vec3b bgr = read.at<cv::Vec3b>(i, j);
            EXPECT_EQ(bgr[2], colour(i, j).r);
            EXPECT_EQ(bgr[1], colour(i, j).g);
            EXPECT_EQ(bgr[0], colour(i, j).b);
        }
}

// OpenCV's PAM encoder misplaces the pixels of rows with gaps, which an
// IplImage has wherever three bytes a pixel do not fill a multiple of 4.
TEST(WriteFiles, OddWidthsThroughOpenCVKeepTheirPixels) {
    ScratchDir dir;
    // At three bytes a pixel the rows take 135, 138, 141 and 144 bytes; filled up to a multiple of
    // 4 they have gaps of 1, 2, 3 and 0 bytes.
    for (int cols : {45, 46, 47, 48}) {
        const IMGCOR colour = iotest::colourRamp(7, cols);
        for (const char* suffix : {"pam", "ppm", "png", "tif", "bmp", "webp"}) {
            const std::string name = dir.file(std::string("c.") + suffix);
            zkImp(colour, name);
            IMGCOR read;
            zkLe(read, name);
            EXPECT_TRUE(iotest::samePixels(read, colour)) << suffix << ", " << cols << " columns";
        }
    }
}

TEST(WriteFiles, FourChannelIplImage) {
    ScratchDir dir;
    IplImage* four = cvCreateImage(cvSize(5, 4), IPL_DEPTH_8U, 4);
    cvSet(four, cvScalar(1, 2, 3, 4));
    {
        // Routed to imp, which holds one or three channels: reported, nothing written.
        EXPECT_THROW(
            {
                try {
                    // The inner catch checks the text and throws again, since EXPECT_THROW needs
                    // the Erro to leave the block.
                    zkImp(four, dir.file("x.tga"));
                } catch (const Erro& e) {
                    EXPECT_STREQ(e.what(), "Erro: zkImp formato invalido");
                    throw;
                }
            },
            Erro);
        // While this object lives a report is stored instead of thrown, so zkImp returns to the
        // test. Exactly one message must be there, and the braces end the recording before the PNG
        // write.
        iotest::RecordErros recording;
        zkImp(four, dir.file("y.tga"));
        ASSERT_EQ(iotest::RecordErros::messages().size(), 1u);
        EXPECT_EQ(iotest::RecordErros::messages()[0], "Erro: zkImp formato invalido");
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.tga")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.tga")));
    }
    // OpenCV writes four channels to PNG.
    zkImp(four, dir.file("x.png"));
    // IMREAD_COLOR would reduce the image to three channels and hide the fourth.
    const cv::Mat read = cv::imread(dir.file("x.png"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(read.channels(), 4);
    cvReleaseImage(&four);
}

TEST(WriteFiles, SixteenBitIplImageToImpIsReportedByTheConversion) {
    ScratchDir dir;
    IplImage* deep = cvCreateImage(cvSize(3, 2), IPL_DEPTH_16U, 1);
    // cvCreateImage leaves the pixels unset, so they are cleared first. The single channel is
    // acceptable; it is the 16-bit depth that the conversion to grey reports.
    cvSetZero(deep);
    try {
        zkImp(deep, dir.file("d.pgm"));
        ADD_FAILURE() << "no report";
    } catch (const Erro& e) {
        EXPECT_STREQ(e.what(), "Erro: zk2IMGGRY formato invalido");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.pgm")));
    cvReleaseImage(&deep);
}

TEST(WriteFiles, AFailedOpenCVWriteNamesTheFile) {
    const IMGGRY grey = iotest::greyRamp(3, 3);
    try {
        zkImp(grey, "/nonexistent-ocelo-folder/out.png");
        ADD_FAILURE() << "no exception";
    } catch (const cv::Exception& e) {
        // Searches for the name instead of comparing the whole text, because what() also carries
        // OpenCV's version and source position.
        EXPECT_NE(std::string(e.what()).find("/nonexistent-ocelo-folder/out.png"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

TEST(WriteFiles, LongerSuffixesRoutedToImpAreWrittenByTheirFirstThreeLetters) {
    iotest::ScratchDir dir;
    const IMGGRY grey = iotest::greyRamp(6, 5);
    zkImp(grey, dir.file("g.jpgx"));
    EXPECT_EQ(TipoImg(dir.file("g.jpgx")), vimbra::kJpegGrey);
    zkImp(grey, dir.file("g.imgz"));
    EXPECT_EQ(TipoImg(dir.file("g.imgz")), vimbra::kImgGrey);
    // Only the .imgz file is compared pixel by pixel; JPEG is lossy, so for .jpgx the file type is
    // the check.
    IMGGRY back;
    zkLe(back, dir.file("g.imgz"));
    EXPECT_TRUE(iotest::samePixels(back, grey));
}

}  // namespace
