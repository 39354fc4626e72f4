// A test parameterised by a thread count: OpenCV's pool is set to it for
// the test and put back after.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

namespace testcommon {

class ThreadCountParam : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        previous_ = cv::getNumThreads();
        cv::setNumThreads(GetParam());
    }
    void TearDown() override { cv::setNumThreads(previous_); }

private:
    int previous_ = 1;
};

}  // namespace testcommon
