/*
 * Opens cameras and video files through cv::VideoCapture and lends each frame as an IplImage
 * header kept in the capture.
 */
#include "capture.h"

#include <memory>

namespace ocelo {

namespace {

// Ownership leaves the unique_ptr only when the source is open; otherwise the capture is deleted
// on return.
CvCapture* keepIfOpen(std::unique_ptr<CvCapture> capture) { return capture->video.isOpened() ? capture.release() : nullptr; }

}  // namespace

CvCapture* createCameraCapture(int index) {
    auto capture = std::make_unique<CvCapture>();
    try {
        capture->video.open(index);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return keepIfOpen(std::move(capture));
}

CvCapture* createFileCapture(const std::string& name) {
    auto capture = std::make_unique<CvCapture>();
    try {
        capture->video.open(name);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return keepIfOpen(std::move(capture));
}

bool setCaptureProperty(CvCapture* capture, int property, double value) {
    return capture && capture->video.set(property, value);
}

IplImage* queryFrame(CvCapture* capture) {
    if (!capture || !capture->video.read(capture->frame) || capture->frame.empty()) return nullptr;
    // The header points at the pixels of `frame` without copying them, so both live in the capture
    // and the caller must not release the image.
    capture->frame_header = cvIplImage(capture->frame);
    return &capture->frame_header;
}

void releaseCapture(CvCapture** capture) {
    if (!capture) return;
    delete *capture;
    *capture = nullptr;
}

}  // namespace ocelo
