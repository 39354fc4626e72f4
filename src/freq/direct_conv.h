// Convolution by direct sums, for kernels small enough that a transform
// costs more than the sums themselves.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace ocelo {

/// `result` (CV_32FC1, the window's size, already allocated) <- the window
/// of mode 'f', 's' or 'v' of the full convolution of A and B (CV_32FC1,
/// with elements; in 'v' B no larger than A), by OpenCV's direct filtering
/// with B turned by 180 degrees and zeros outside A. The rows are cut into
/// bands by size alone and spread over the pool, so the values do not
/// depend on the thread count.
void convolveDirect(const cv::Mat& a, const cv::Mat& b, char mode, cv::Mat& result);

/// What convolveDirect holds beyond its operands and the result: the turned
/// kernel, the zero-extended copy of A in mode 'f', and the rows that each
/// worker's filter keeps. 0 for sizes it would not take.
uint64_t directScratchBytes(int ar, int ac, int br, int bc, char mode);

}  // namespace ocelo
