// LK's buffers: sizes, depths and channel counts, and their release, counted
// through OpenCV's replaceable image allocators, including after a creation
// that fails part of the way (the sanitised build checks the arrays).
#include <gtest/gtest.h>
#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

#include "ocelo/track.h"

namespace {

// Checks the shape of the images an LK builds and that all eight are freed, both on destruction
// and when its constructor throws part of the way. The allocator callbacks share one Counts
// object, which CountingAllocators resets before installing them. An LK must be created and
// destroyed while the same CountingAllocators is alive, or its images would be made by one
// allocator and freed by another.
static_assert(!std::is_copy_constructible<LK>::value, "LK owns raw buffers");
static_assert(!std::is_copy_assignable<LK>::value, "LK owns raw buffers");

// Takes width before height, while LK takes rows first. The ASSERT leaves only this helper, which
// keeps a null image from being read; the calling test goes on.
void expectImage(const IplImage* image, int width, int height, int depth, int channels, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_EQ(image->depth, depth);
    EXPECT_EQ(image->nChannels, channels);
}

TEST(LkBuffers, HaveTheFrameAndPyramidSizes) {
    struct Case {
        int nlin, ncol, maxpts;
    };
    const Case cases[] = {{480, 640, 500}, {10, 7, 3}, {5, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nlin << " x " << c.ncol);
        LK lk(c.nlin, c.ncol, c.maxpts, 42);
        EXPECT_EQ(lk.nlin, c.nlin);
        EXPECT_EQ(lk.ncol, c.ncol);
        EXPECT_EQ(lk.maxpts, c.maxpts);
        EXPECT_EQ(lk.option, 42);
        EXPECT_EQ(lk.flag, 0);
        EXPECT_TRUE(lk.px.empty() && lk.py.empty() && lk.dx.empty() && lk.dy.empty());
        expectImage(lk.cor0, c.ncol, c.nlin, IPL_DEPTH_8U, 3, "cor0");
        expectImage(lk.cor1, c.ncol, c.nlin, IPL_DEPTH_8U, 3, "cor1");
        expectImage(lk.gry0, c.ncol, c.nlin, IPL_DEPTH_8U, 1, "gry0");
        expectImage(lk.gry1, c.ncol, c.nlin, IPL_DEPTH_8U, 1, "gry1");
        expectImage(lk.flt0, c.ncol, c.nlin, IPL_DEPTH_32F, 1, "flt0");
        expectImage(lk.flt1, c.ncol, c.nlin, IPL_DEPTH_32F, 1, "flt1");
        // The height is an integer division: a frame of 10 rows and 7 columns expects a pyramid 15
        // wide and 3 high, one of 5 by 4 expects 12 by 1.
        expectImage(lk.pyr0, c.ncol + 8, c.nlin / 3, IPL_DEPTH_32F, 1, "pyr0");
        expectImage(lk.pyr1, c.ncol + 8, c.nlin / 3, IPL_DEPTH_32F, 1, "pyr1");
        // Holds for maxpts 0 too: the pointers must be non-null although the loop below then
        // writes nothing.
        ASSERT_TRUE(lk.status && lk.trackerr && lk.pts0 && lk.pts1);
        // Every entry of the arrays is writable (bounds checked when sanitised).
        for (int i = 0; i < c.maxpts; ++i) {
            lk.status[i] = 1;
            lk.trackerr[i] = 0.5f;
            lk.pts0[i] = cvPoint2D32f(i, i);
            lk.pts1[i] = cvPoint2D32f(i, i);
        }
    }
}

// Image allocators that count the images alive and can refuse the n-th
// creation by throwing, as a failing allocation would.
struct Counts {
    int created = 0;
    int alive = 0;
    int refuse = 0;  // the creation (1, 2, ...) that throws; 0: none
};

// The callbacks receive no user pointer, so their state has to be reachable globally.
Counts& counts() {
    static Counts c;
    return c;
}

IplImage* CV_STDCALL createHeader(int channels, int, int depth, char*, char*, int, int origin, int align, int width,
                                  int height, IplROI*, IplImage*, void*, IplTileInfo*) {
    // Counted before the comparison, so a refused attempt is included and refuse 0 never matches.
    // With refuse 3, created ends at 3 after two images were made. Throwing before the new leaves
    // nothing to free.
    if (++counts().created == counts().refuse) throw std::bad_alloc();
    IplImage* image = new IplImage;
    cvInitImageHeader(image, cvSize(width, height), depth, channels, origin, align == 8 ? 8 : 4);
    ++counts().alive;
    return image;
}

void CV_STDCALL allocateData(IplImage* image, int, int) {
    // Relies on the widthStep and imageSize that cvInitImageHeader set. The casts come before the
    // product so that it cannot overflow an int.
    const size_t bytes = std::max<size_t>(static_cast<size_t>(image->imageSize),
                                          static_cast<size_t>(image->widthStep) * static_cast<size_t>(image->height));
    image->imageData = image->imageDataOrigin = new char[bytes > 0 ? bytes : 1];
}

void CV_STDCALL deallocate(IplImage* image, int parts) {
    // Data goes before the header, which holds the pointer to it. Clearing the pointers makes a
    // second data release harmless, and alive drops only with the header.
    if (parts & IPL_IMAGE_DATA) {
        delete[] image->imageDataOrigin;
        image->imageData = image->imageDataOrigin = nullptr;
    }
    if (parts & IPL_IMAGE_HEADER) {
        delete image;
        --counts().alive;
    }
}

// Unused stubs, present because cvSetIPLAllocators accepts either all five functions or none.
IplROI* CV_STDCALL createRoi(int, int, int, int, int) { return nullptr; }
IplImage* CV_STDCALL cloneImage(const IplImage*) { return nullptr; }

// Installs the counting allocators for its lifetime; OpenCV's own come back
// afterwards.
class CountingAllocators {
public:
    explicit CountingAllocators(int refuse = 0) {
        counts() = Counts{};
        counts().refuse = refuse;
        cvSetIPLAllocators(createHeader, allocateData, deallocate, createRoi, cloneImage);
    }
    ~CountingAllocators() { cvSetIPLAllocators(nullptr, nullptr, nullptr, nullptr, nullptr); }
    CountingAllocators(const CountingAllocators&) = delete;
    CountingAllocators& operator=(const CountingAllocators&) = delete;
};

TEST(LkBuffers, DestructionReleasesEveryImage) {
    CountingAllocators counting;
    {
        // The inner scope destroys the LK before alive is read and while the counting allocators
        // are still installed.
        LK lk(24, 32, 10, 0);
        EXPECT_EQ(counts().created, 8);
        EXPECT_EQ(counts().alive, 8);
    }
    EXPECT_EQ(counts().alive, 0);
}

TEST(LkBuffers, AFailedCreationReleasesWhatWasCreatedBefore) {
    for (int refuse = 1; refuse <= 8; ++refuse) {
        SCOPED_TRACE(::testing::Message() << "creation " << refuse << " fails");
        CountingAllocators counting(refuse);
        // A destructor does not run for an object whose constructor threw, so the images already
        // made must be freed some other way: none for refuse 1, seven for refuse 8.
        EXPECT_THROW(LK(24, 32, 10, 0), std::bad_alloc);
        EXPECT_EQ(counts().created, refuse);
        EXPECT_EQ(counts().alive, 0);
    }
}

}  // namespace
