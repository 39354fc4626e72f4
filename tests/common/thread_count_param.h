// A test parameterised by a thread count: OpenCV's pool is set to it for
// the test and put back after.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/thread_count.h"

namespace testcommon {

class ThreadCountParam : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { threads_ = std::make_unique<ThreadCount>(GetParam()); }
    void TearDown() override { threads_.reset(); }

private:
    std::unique_ptr<ThreadCount> threads_;
};

}  // namespace testcommon
