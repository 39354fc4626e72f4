// Owners of the OpenCV objects that a test or benchmark creates, or that the
// library hands over: the object is released however the scope ends.
#pragma once

#include <opencv2/core/core_c.h>

namespace testcommon {

namespace detail {
inline void releaseCv(IplImage* image) { cvReleaseImage(&image); }
inline void releaseCv(CvMat* matrix) { cvReleaseMat(&matrix); }
}  // namespace detail

template <class T>
class CvOwner {
public:
    explicit CvOwner(T* object = nullptr) noexcept : object_(object) {}
    ~CvOwner() { reset(); }
    CvOwner(const CvOwner&) = delete;
    CvOwner& operator=(const CvOwner&) = delete;
    CvOwner(CvOwner&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    CvOwner& operator=(CvOwner&& other) noexcept {
        if (this != &other) {
            reset(other.object_);
            other.object_ = nullptr;
        }
        return *this;
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    /// Releases the object held and takes `object` instead.
    void reset(T* object = nullptr) noexcept {
        if (object_) detail::releaseCv(object_);
        object_ = object;
    }

private:
    T* object_;
};

using OwnedIpl = CvOwner<IplImage>;
using OwnedMat = CvOwner<CvMat>;

}  // namespace testcommon
