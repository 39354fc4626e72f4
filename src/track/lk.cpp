// The tracker's buffers: created together, released together.
#include "ocelo/track.h"

namespace {

void releaseImage(IplImage*& image) {
    if (image) cvReleaseImage(&image);
}

template <class T>
void freeArray(T*& array) {
    delete[] array;
    array = nullptr;
}

// In the order of creation; every pointer that is still null is skipped, so
// this also undoes a construction that failed part of the way.
void releaseBuffers(LK& lk) noexcept {
    releaseImage(lk.cor0);
    releaseImage(lk.cor1);
    releaseImage(lk.gry0);
    releaseImage(lk.gry1);
    freeArray(lk.status);
    freeArray(lk.trackerr);
    releaseImage(lk.flt0);
    releaseImage(lk.flt1);
    freeArray(lk.pts0);
    freeArray(lk.pts1);
    releaseImage(lk.pyr0);
    releaseImage(lk.pyr1);
}

}  // namespace

LK::LK(int nlin, int ncol, int maxpts, int option) : maxpts(maxpts), option(option), ncol(ncol), nlin(nlin) {
    // The members are raw pointers that the tracking step reads directly, so
    // a failed creation is undone here: the destructor does not run for an
    // object whose constructor threw.
    try {
        const CvSize frame = cvSize(ncol, nlin);
        cor0 = cvCreateImage(frame, IPL_DEPTH_8U, 3);
        cor1 = cvCreateImage(frame, IPL_DEPTH_8U, 3);
        gry0 = cvCreateImage(frame, IPL_DEPTH_8U, 1);
        gry1 = cvCreateImage(frame, IPL_DEPTH_8U, 1);
        status = new char[maxpts];
        trackerr = new float[maxpts];
        flt0 = cvCreateImage(frame, IPL_DEPTH_32F, 1);
        flt1 = cvCreateImage(frame, IPL_DEPTH_32F, 1);
        pts0 = new CvPoint2D32f[maxpts];
        pts1 = new CvPoint2D32f[maxpts];
        // Enough for the pyramids of OpenCV's pyramidal Lucas-Kanade tracker.
        const CvSize pyramid = cvSize(cor0->width + 8, cor0->height / 3);
        pyr0 = cvCreateImage(pyramid, IPL_DEPTH_32F, 1);
        pyr1 = cvCreateImage(pyramid, IPL_DEPTH_32F, 1);
    } catch (...) {
        releaseBuffers(*this);
        throw;
    }
    flag = 0;
}

LK::~LK() {
    releaseBuffers(*this);
    flag = 0;
}
