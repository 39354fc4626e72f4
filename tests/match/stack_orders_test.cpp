// zkMultNCC scores a stack in one of three orders: one template straight
// into the outputs, the planes shared out among workers and merged (as many
// planes as threads or more), or plane after plane with the whole pool for
// each (fewer planes than threads). Whichever runs, the best scores and
// numbers are those of separate zkNCC calls to the bit. Each case sets its
// own thread count, so the order it reaches does not depend on the machine.
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "match/match_support.h"

namespace {

using namespace matchtest;

struct OrderCase {
    int threads;
    int planes;
    const char* order;  // which order the count of planes and threads reaches
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) {
    return out << c.planes << " planes on " << c.threads << " threads (" << c.order << ")";
}

const OrderCase kCases[] = {
    {1, 1, "one template"},       {8, 1, "one template"},       {1, 5, "plane by plane"},
    {2, 2, "shared out"},         {2, 5, "shared out"},         {3, 2, "plane by plane"},
    {3, 3, "shared out"},         {3, 7, "shared out"},         {4, 3, "plane by plane"},
    {4, 4, "shared out"},         {4, 9, "shared out"},         {8, 2, "plane by plane"},
    {8, 7, "plane by plane"},     {8, 8, "shared out"},         {8, 12, "shared out"},
    {15, 4, "plane by plane"},    {15, 16, "shared out"},
};

// Planes cut from the image (scores near 1), their negatives (for the
// absolute flag), a plane of one value (norm 0: NaN, never winning), a copy
// of plane 0 and, last, a cut of its own that wins at its place, so that
// every plane counts. Whatever the thread count, plane 0 and its copy (last
// but one, or last of two) go to different workers, so the merge must keep
// the lower of two equal scores.
template <class Image, class Negative>
std::vector<Image> planesOf(const Image& image, int count, int rows, int cols, Negative negative) {
    const int origins[][2] = {{3, 5}, {120, 40}, {60, 200}, {200, 100}, {17, 150}, {230, 7}, {90, 90}};
    const int copy = count >= 3 ? count - 2 : count - 1;
    std::vector<Image> planes;
    for (int k = 0; k < count; ++k) {
        const int* o = origins[k % 7];
        Image cut = cutOut(image, o[0], o[1], rows, cols);
        if (k > 0 && k == copy) {
            planes.push_back(planes[0]);
        } else if (count >= 3 && k == count - 1) {
            planes.push_back(cutOut(image, 150, 170, rows, cols));
        } else if (k == 3) {
            Image flat(rows, cols);
            flat.fill(cut(0, 0));
            planes.push_back(flat);
        } else {
            planes.push_back(k % 2 == 1 ? negative(cut) : cut);
        }
    }
    return planes;
}

template <class Stack, class Image>
Stack stackOf(const std::vector<Image>& planes) {
    Stack stack(static_cast<int>(planes.size()), planes[0].rows(), planes[0].cols());
    for (size_t k = 0; k < planes.size(); ++k) stack(static_cast<int>(k)) = planes[k];
    return stack;
}

::testing::AssertionResult sameBits(const IMGFLT& best, const IMGSHT& number, const IMGFLT& expected_best,
                                    const IMGSHT& expected_number) {
    if (best.rows() != expected_best.rows() || best.cols() != expected_best.cols() ||
        number.rows() != expected_number.rows() || number.cols() != expected_number.cols())
        return ::testing::AssertionFailure() << "outputs of another size";
    for (int p = 0; p < best.total(); ++p) {
        if (std::memcmp(&best.data()[p], &expected_best.data()[p], sizeof(float)) != 0 ||
            number.data()[p] != expected_number.data()[p])
            return ::testing::AssertionFailure() << "pixel " << p << ": " << best.data()[p] << " of plane "
                                                 << number.data()[p] << ", expected " << expected_best.data()[p]
                                                 << " of plane " << expected_number.data()[p];
    }
    return ::testing::AssertionSuccess();
}

class StackOrders : public ::testing::TestWithParam<OrderCase> {
protected:
    void TearDown() override { cv::setNumThreads(default_threads_); }

    // Large enough that the transforms run in passes over the pool and the
    // rows in several bands.
    const IMGGRY grey_ = testcommon::randomGrey(260, 250, 41);
    const int default_threads_ = cv::getNumThreads();
};

TEST_P(StackOrders, GreyStackKeepsTheBestOfSeparateCallsToTheBit) {
    const OrderCase& c = GetParam();
    const I3DGRY stack = stackOf<I3DGRY>(planesOf(grey_, c.planes, 13, 12, inverted));
    for (const bool absolute : {false, true})
        for (const bool mask : {false, true}) {
            SCOPED_TRACE(std::string(absolute ? "absolute" : "signed") + (mask ? ", mask mode" : ""));
            cv::setNumThreads(c.threads);
            IMGFLT best, expected_best;
            IMGSHT number, expected_number;
            zkMultNCC(grey_, stack, best, number, absolute, mask);
            bestOfSeparateScores(
                c.planes, grey_.rows(), grey_.cols(), absolute, [&](int k) { return zkNCC(grey_, stack(k), mask); },
                expected_best, expected_number);
            EXPECT_TRUE(sameBits(best, number, expected_best, expected_number));
        }
}

TEST_P(StackOrders, FloatStackKeepsTheBestOfSeparateCallsToTheBit) {
    const OrderCase& c = GetParam();
    const IMGFLT image = lowContrastBlock(250, 260, 3e4, 6.5e4, 42);
    const auto negative = [](const IMGFLT& plane) {
        IMGFLT out = plane;
        for (int p = 0; p < out.total(); ++p) out.data()[p] = 1e5f - plane.data()[p];
        return out;
    };
    const I3DFLT stack = stackOf<I3DFLT>(planesOf(image, c.planes, 11, 14, negative));
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute" : "signed");
        cv::setNumThreads(c.threads);
        IMGFLT best, expected_best;
        IMGSHT number, expected_number;
        zkMultNCC(image, stack, best, number, absolute, false);
        bestOfSeparateScores(
            c.planes, image.rows(), image.cols(), absolute, [&](int k) { return zkNCC(image, stack(k), false); },
            expected_best, expected_number);
        EXPECT_TRUE(sameBits(best, number, expected_best, expected_number));
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndPlanes, StackOrders, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::to_string(info.param.planes) + "_planes_" +
                                    std::to_string(info.param.threads) + "_threads";
                         });

}  // namespace
