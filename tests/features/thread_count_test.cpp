// The filters that share their work among OpenCV's workers (the gradient's
// bands of rows, the packing of Canny's edge map, the circle transform's
// planes): the same results to the bit whatever the thread count, whatever
// accumulator the circle transform is handed to reshape, and OpenCV's
// refusals raised inside a worker reaching the caller.
#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>

#include "common/thread_count.h"
#include "features/features_support.h"

namespace {

using namespace featurestest;

using testcommon::ThreadCount;

// Overlapping discs of several radii and levels, softened, with their
// Canny edges as the mask: thousands of voting pixels in every direction.
struct Scene {
    IMGGRY image;
    IMGBIN edges;
};

Scene discs() {
    cv::Mat drawn(120, 150, CV_8UC1, cv::Scalar(40));
    cv::circle(drawn, cv::Point(50, 45), 25, cv::Scalar(200), cv::FILLED);
    cv::circle(drawn, cv::Point(100, 70), 33, cv::Scalar(120), cv::FILLED);
    cv::circle(drawn, cv::Point(70, 90), 14, cv::Scalar(250), cv::FILLED);
    cv::GaussianBlur(drawn, drawn, cv::Size(0, 0), 1.2);
    Scene scene{greyFromMat(drawn), {}};
    scene.edges = zkCanny(scene.image, 40, 120, 3);
    return scene;
}

::testing::AssertionResult sameBits(const I3DFLT& actual, const I3DFLT& expected) {
    if (actual.planes() != expected.planes() || actual.rows() != expected.rows() ||
        actual.cols() != expected.cols() || !actual.planesHaveStackSize()) {
        return ::testing::AssertionFailure() << "shape " << actual.planes() << " x " << actual.rows() << " x "
                                             << actual.cols() << ", expected " << expected.planes() << " x "
                                             << expected.rows() << " x " << expected.cols();
    }
    const size_t bytes = static_cast<size_t>(expected.rows()) * expected.cols() * sizeof(float);
    for (int k = 0; k < expected.planes(); ++k) {
        if (bytes > 0 && std::memcmp(actual(k).data(), expected(k).data(), bytes) != 0) {
            return ::testing::AssertionFailure() << "plane " << k << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

struct Search {
    int aperture, rmin, rmax, step, spread;
};

const Search kSearches[] = {
    {3, 8, 40, 1, 1},
    {3, 8, 40, 2, 2},
    {5, 12, 15, 1, 0},  // fewer planes than workers
    {7, 20, 20, 3, 1},  // a single plane
};

const int kThreadCounts[] = {2, 3, 8};

template <class Image>
::testing::AssertionResult sameBytes(const Image& actual, const Image& expected) {
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols()) {
        return ::testing::AssertionFailure() << "size differs";
    }
    for (int i = 0; i < expected.rows(); ++i) {
        if (std::memcmp(actual.row(i), expected.row(i), sizeof(*expected.row(i)) * expected.cols()) != 0) {
            return ::testing::AssertionFailure() << "row " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(FilterThreads, GradientAndEdgesAreTheSameForEveryThreadCount) {
    // 300 rows: five bands of 64 and a short one.
    const IMGGRY image = randomGrey(300, 77, 12);
    for (int aperture : {3, 7}) {
        SCOPED_TRACE(aperture);
        IMGCPX serial;
        IMGBIN serial_edges;
        {
            ThreadCount one(1);
            serial = zkGradiente(image, aperture);
            serial_edges = zkCanny(zkConvGauss(image, 1.5), 30, 90, aperture);
        }
        for (int threads : kThreadCounts) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            ThreadCount count(threads);
            EXPECT_TRUE(sameBytes(zkGradiente(image, aperture), serial));
            const IMGBIN edges = zkCanny(zkConvGauss(image, 1.5), 30, 90, aperture);
            ASSERT_EQ(edges.rows(), serial_edges.rows());
            ASSERT_EQ(edges.words(), serial_edges.words());
            for (int i = 0; i < edges.rows(); ++i) {
                ASSERT_EQ(std::memcmp(edges.row(i), serial_edges.row(i), edges.words() * sizeof(uint32_t)), 0)
                    << "row " << i;
            }
        }
    }
}

TEST(FilterThreads, ARefusedApertureInAWorkerReachesTheCaller) {
    // Every band meets the aperture that OpenCV refuses; the circle
    // transform's accumulator stays as it was.
    ThreadCount count(8);
    const Scene scene = discs();
    EXPECT_THROW(zkGradiente(scene.image, 4), cv::Exception);
    I3DFLT acc(2, 3, 4);
    acc.fill(6.0f);
    EXPECT_THROW(zkHouCir(scene.image, scene.edges, acc, 4, 8, 40, 1, 1), cv::Exception);
    ASSERT_EQ(acc.planes(), 2);
    ASSERT_EQ(acc.rows(), 3);
    for (int k = 0; k < 2; ++k)
        for (int n = 0; n < acc(k).total(); ++n) EXPECT_EQ(acc(k).data()[n], 6.0f);
}

TEST(HoughThreads, EveryThreadCountGivesTheSameAccumulator) {
    const Scene scene = discs();
    for (const Search& s : kSearches) {
        SCOPED_TRACE(::testing::Message() << "radii " << s.rmin << " ... " << s.rmax << " step " << s.step);
        I3DFLT serial;
        {
            ThreadCount one(1);
            zkHouCir(scene.image, scene.edges, serial, s.aperture, s.rmin, s.rmax, s.step, s.spread);
        }
        float most = 0.0f;
        for (int k = 0; k < serial.planes(); ++k)
            for (int n = 0; n < serial(k).total(); ++n) most = std::max(most, serial(k).data()[n]);
        ASSERT_GT(most, 20.0f) << "the scene casts votes that pile up";
        for (int threads : kThreadCounts) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            ThreadCount count(threads);
            I3DFLT parallel;
            zkHouCir(scene.image, scene.edges, parallel, s.aperture, s.rmin, s.rmax, s.step, s.spread);
            EXPECT_TRUE(sameBits(parallel, serial));
        }
    }
}

TEST(HoughThreads, AnAccumulatorOfAnyEarlierShapeEndsTheSame) {
    // The call reuses planes that have the cells' size and makes the rest;
    // every plane is cleared by the worker that fills it.
    const Scene scene = discs();
    const Search s{3, 8, 40, 2, 1};
    I3DFLT fresh;
    zkHouCir(scene.image, scene.edges, fresh, s.aperture, s.rmin, s.rmax, s.step, s.spread);
    ASSERT_EQ(fresh.planes(), 17);

    struct Earlier {
        const char* name;
        int planes, rows, cols;
        int odd_plane;  // a plane resized on its own through its reference, or -1
    };
    const Earlier earlier[] = {
        {"same shape", 17, 60, 75, -1},
        {"more planes", 30, 60, 75, -1},
        {"fewer planes", 5, 60, 75, -1},
        {"other cells", 17, 31, 200, -1},
        {"one plane of another size", 17, 60, 75, 9},
        {"one plane of another size beyond the new count", 20, 60, 75, 18},
    };
    ThreadCount count(8);
    for (const Earlier& e : earlier) {
        SCOPED_TRACE(e.name);
        I3DFLT acc(e.planes, e.rows, e.cols);
        acc.fill(-5.0f);
        if (e.odd_plane >= 0) {
            acc(e.odd_plane).resize(3, 4);
            acc(e.odd_plane).fill(9.0f);
        }
        zkHouCir(scene.image, scene.edges, acc, s.aperture, s.rmin, s.rmax, s.step, s.spread);
        EXPECT_TRUE(sameBits(acc, fresh));
    }
}

}  // namespace
