// Every operation that spreads its work over OpenCV's pool gives the same
// bytes whatever cv::setNumThreads says: the work is cut by size alone.
// The operands are large enough that the transforms are split into passes
// and the score rows into several bands; the stacks hold fewer planes than
// some of the thread counts and at least as many as others, so both orders
// of scoring them run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include <opencv2/core.hpp>

#include "parallel_operations.h"

namespace {

using paralleltest::Bytes;
using paralleltest::Operation;
using paralleltest::operations;

class ThreadCount : public ::testing::TestWithParam<std::tuple<Operation, int>> {
protected:
    void TearDown() override { cv::setNumThreads(default_threads_); }
    const int default_threads_ = cv::getNumThreads();
};

TEST_P(ThreadCount, GivesTheBytesOfOneThread) {
    const Operation& op = std::get<0>(GetParam());
    const int threads = std::get<1>(GetParam());
    cv::setNumThreads(1);
    const Bytes serial = op.run();
    ASSERT_FALSE(serial.empty());
    cv::setNumThreads(threads);
    const Bytes parallel = op.run();
    ASSERT_EQ(serial.size(), parallel.size());
    EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), serial.size())) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(Operations, ThreadCount,
                         ::testing::Combine(::testing::ValuesIn(operations()), ::testing::Values(2, 3, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<Operation, int>>& info) {
                             return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
