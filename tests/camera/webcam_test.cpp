// WEBCAM on a camera index without a camera, and its frame paths on a short
// MJPEG video that the test writes.
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "io/io_support.h"

namespace {

using iotest::RecordErros;
using iotest::ScratchDir;

// The last frame's green is 40 * 3 = 120, so every level fits a uint8_t, and neighbouring frames
// lie 40 apart, far beyond the tolerance of near. Rows and columns differ so that a swapped size
// shows.
constexpr int kFrames = 4;
constexpr int kRows = 48;
constexpr int kCols = 64;

// Frame k is a flat colour: blue 200, green 40 * k, red 30 (in OpenCV's order).
cv::Vec3b frameColour(int k) { return cv::Vec3b(200, static_cast<uint8_t>(40 * k), 30); }

// The writer is local, so its destructor finishes the file before the caller opens the returned
// name. cv::Size takes the width first, cv::Mat the rows first.
std::string writeVideo(const ScratchDir& dir) {
    const std::string name = dir.file("clip.avi");
    cv::VideoWriter writer(name, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                           cv::Size(kCols, kRows));
    EXPECT_TRUE(writer.isOpened());
    for (int k = 0; k < kFrames; ++k) writer.write(cv::Mat(kRows, kCols, CV_8UC3, cv::Scalar(frameColour(k))));
    return name;
}

// MJPEG is lossy, so a decoded level is compared within 6 of the one written, not exactly.
bool near(int a, int b) { return std::abs(a - b) <= 6; }

TEST(Webcam, ANewObjectHoldsNoCapture) {
    WEBCAM camera;
    EXPECT_EQ(camera.capture, nullptr);
    EXPECT_EQ(camera.nframes, 0);
}

TEST(Webcam, AnIndexWithoutCameraIsReported) {
    {
        WEBCAM camera;
        try {
            camera.open(97, 480, 640);
            ADD_FAILURE() << "no report";
        } catch (const Erro& e) {
            EXPECT_STREQ(e.what(), "Erro: WEBCAM::open");
        }
        EXPECT_EQ(camera.capture, nullptr);
    }
    // While this recorder lives, the same failing open returns instead of throwing, and its
    // message is gathered for the comparison below.
    RecordErros recording;
    WEBCAM camera;
    camera.open(97, 480, 640);
    EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{"Erro: WEBCAM::open"});
    EXPECT_EQ(camera.capture, nullptr);
}

TEST(Webcam, FramesComeInRedGreenBlueOrderAtTheVideosSize) {
    ScratchDir dir;
    WEBCAM camera;
    camera.open(writeVideo(dir));
    ASSERT_NE(camera.capture, nullptr);
    IMGCOR image(3, 3);
    for (int k = 0; k < kFrames; ++k) {
        camera.getframe(image);
        ASSERT_EQ(image.rows(), kRows);
        ASSERT_EQ(image.cols(), kCols);
        const COR pixel = image(kRows / 2, kCols / 2);
        // Red 30 and blue 200 are far apart, so channels left in OpenCV's order would fail here.
        EXPECT_TRUE(near(pixel.r, 30) && near(pixel.g, 40 * k) && near(pixel.b, 200))
            << "frame " << k << ": " << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
    }
    EXPECT_EQ(camera.nframes, kFrames);
}

TEST(Webcam, EveryRequestCountsAlsoWithoutAFrame) {
    ScratchDir dir;
    WEBCAM camera;
    camera.open(writeVideo(dir));
    IplImage* frame = nullptr;
    for (int k = 0; k < kFrames; ++k) {
        camera.getframe(&frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->nChannels, 3);
        EXPECT_EQ(frame->width, kCols);
        EXPECT_EQ(frame->height, kRows);
    }
    // The video's 4 frames are used up: this fifth request sets the pointer to null and still
    // counts, giving 5.
    camera.getframe(&frame);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(camera.nframes, kFrames + 1);

    // The colour form reports the missing frame and keeps the image.
    IMGCOR image = iotest::colourRamp(2, 3);
    const IMGCOR before = image;
    EXPECT_THROW(camera.getframe(image), Erro);
    EXPECT_EQ(camera.nframes, kFrames + 2);
    {
        RecordErros recording;
        camera.getframe(image);
        EXPECT_EQ(RecordErros::messages(), std::vector<std::string>{"Erro: WEBCAM::getframe sem quadro"});
    }
    // The request that threw made the count 6, and the recorded one makes it 7.
    EXPECT_EQ(camera.nframes, kFrames + 3);
    EXPECT_TRUE(iotest::samePixels(image, before));
}

TEST(Webcam, ASecondOpenReplacesTheCapture) {
    ScratchDir dir;
    const std::string video = writeVideo(dir);
    WEBCAM camera;
    camera.open(video);
    IMGCOR image;
    camera.getframe(image);
    camera.getframe(image);
    camera.open(video);  // the first capture is released (LeakSanitizer) and the video starts again
    camera.getframe(image);
    // Green 0 is frame 0; had the video gone on, this third request would have given frame 2,
    // green 80.
    EXPECT_TRUE(near(image(0, 0).g, 0));
    // Opening again does not reset the count: 2 requests before it and 1 after.
    EXPECT_EQ(camera.nframes, 3);
}

}  // namespace
