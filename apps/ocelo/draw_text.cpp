// Numbers over an image, through OpenCV's Hershey fonts.
#include <opencv2/imgproc.hpp>

#include <string>

#include "draw.h"

namespace cli {

void drawNumber(IMGCOR& image, int row, int col, int number, COR colour) {
    if (image.rows() == 0 || image.cols() == 0) return;
    // COR is three bytes, r, g, b: the pixels seen as a three-channel Mat.
    cv::Mat pixels(image.rows(), image.cols(), CV_8UC3, static_cast<void*>(image.data()));
    const std::string text = std::to_string(number);
    const double scale = 0.45;
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    const cv::Point at(col, row + size.height);
    cv::putText(pixels, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0), 3, cv::LINE_AA);
    cv::putText(pixels, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(colour.r, colour.g, colour.b), 1,
                cv::LINE_AA);
}

}  // namespace cli
