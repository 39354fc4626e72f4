// OpenCV's pool set to a thread count for a scope and put back after, so
// that a test reaches the same paths whatever the machine's cores.
#pragma once

#include <opencv2/core/utility.hpp>

namespace testcommon {

class ThreadCount {
public:
    explicit ThreadCount(int threads) : previous_(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~ThreadCount() { cv::setNumThreads(previous_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int previous_;
};

}  // namespace testcommon
