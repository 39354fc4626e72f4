// Frames from a camera, or from a video file, as OpenCV or colour images.
#include "capture.h"
#include "ocelo/image_conversions.h"
#include "ocelo/io.h"

namespace {

constexpr int kFrameWidth = 3;   // CV_CAP_PROP_FRAME_WIDTH
constexpr int kFrameHeight = 4;  // CV_CAP_PROP_FRAME_HEIGHT

}  // namespace

WEBCAM::~WEBCAM() { ocelo::releaseCapture(&capture); }

void WEBCAM::open(int index, int height, int width) {
    ocelo::releaseCapture(&capture);
    capture = ocelo::createCameraCapture(index);
    if (!capture) {
        erro("Erro: WEBCAM::open", "");
        return;
    }
    // The width first, as the old interface asked; what the camera grants is
    // its own business.
    ocelo::setCaptureProperty(capture, kFrameWidth, static_cast<double>(width));
    ocelo::setCaptureProperty(capture, kFrameHeight, static_cast<double>(height));
}

void WEBCAM::open(const std::string& video) {
    ocelo::releaseCapture(&capture);
    capture = ocelo::createFileCapture(video);
    if (!capture) erro("Erro: WEBCAM::open", "");
}

void WEBCAM::getframe(IplImage** frame) {
    IplImage* next = ocelo::queryFrame(capture);
    ++nframes;
    *frame = next;
}

void WEBCAM::getframe(IMGCOR& image) {
    IplImage* next = ocelo::queryFrame(capture);
    ++nframes;
    if (!next) {
        erro("Erro: WEBCAM::getframe sem quadro", "");
        return;
    }
    zk2IMGCOR(next, image);
}
