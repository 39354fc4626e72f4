// The one way the library runs work in parallel: cv::parallel_for_ over
// OpenCV's own pool, so that cv::setNumThreads governs it, and every worker
// has finished when the call returns.
#pragma once

#include <opencv2/core/utility.hpp>

#if defined(__SANITIZE_THREAD__)
#define OCELO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OCELO_TSAN 1
#endif
#endif

#ifdef OCELO_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ocelo {

#ifdef OCELO_TSAN
// ThreadSanitizer's release and acquire at the end of a scope, so that they
// also happen when the scope is left by an exception.
struct Released {
    char* at;
    ~Released() { __tsan_release(at); }
};
struct Acquired {
    char* at;
    ~Acquired() { __tsan_acquire(at); }
};
#endif

/// cv::parallel_for_(range, body, nstripes). The pool's own hand-over of
/// the work (TBB's, which is not instrumented) is stated to
/// ThreadSanitizer: what the caller wrote before is visible to every body,
/// and what the bodies wrote is visible to the caller after.
template <class Body>
void parallelFor(const cv::Range& range, Body&& body, double nstripes = -1.0) {
    class Loop : public cv::ParallelLoopBody {
    public:
        explicit Loop(Body& body) : body_(body) {}
        void operator()(const cv::Range& part) const override {
#ifdef OCELO_TSAN
            __tsan_acquire(const_cast<char*>(&fork_));
            // Released however the body ends: a body that throws has still
            // done its reads and writes before the caller goes on.
            const Released released{const_cast<char*>(&join_)};
#endif
            body_(part);
        }
        char* fork() { return &fork_; }
        char* join() { return &join_; }

    private:
        Body& body_;
        char fork_ = 0;
        char join_ = 0;
    };
    Loop loop(body);
#ifdef OCELO_TSAN
    __tsan_release(loop.fork());
    const Acquired acquired{loop.join()};
#endif
    cv::parallel_for_(range, loop, nstripes);
}

}  // namespace ocelo
