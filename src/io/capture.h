// The camera calls of OpenCV's old C interface, rebuilt on cv::VideoCapture:
// OpenCV 4's own legacy entry points are stubs that open nothing.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <string>

/// A capture: the video source and the frame it handed out last, which the
/// next query overwrites.
struct CvCapture {
    cv::VideoCapture video;
    cv::Mat frame;
    IplImage frame_header;
};

namespace ocelo {

/// Opens camera `index`; null when there is none.
CvCapture* createCameraCapture(int index);

/// Opens a video file as a capture; null when it cannot be opened.
CvCapture* createFileCapture(const std::string& name);

/// Asks the capture for a property value (OpenCV's CV_CAP_PROP_* numbers);
/// true when the source took it.
bool setCaptureProperty(CvCapture* capture, int property, double value);

/// The next frame, an 8-bit image that belongs to the capture and stays valid
/// until the next query or the release; null when there is none.
IplImage* queryFrame(CvCapture* capture);

/// Releases the capture and nulls the pointer; a null capture is ignored.
void releaseCapture(CvCapture** capture);

}  // namespace ocelo
