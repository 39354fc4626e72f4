// Ownership of the OpenCV objects that an operation creates for its own use:
// the guard releases its object however the operation ends (normal return,
// a report through erro that returns or throws, or an OpenCV exception).
#pragma once

#include <opencv2/core/core_c.h>

namespace ocelo {

inline void releaseCv(IplImage* image) { cvReleaseImage(&image); }
inline void releaseCv(CvMat* matrix) { cvReleaseMat(&matrix); }

template <class T>
class CvOwned {
public:
    explicit CvOwned(T* object = nullptr) noexcept : object_(object) {}
    ~CvOwned() { reset(); }
    CvOwned(const CvOwned&) = delete;
    CvOwned& operator=(const CvOwned&) = delete;
    CvOwned(CvOwned&& other) noexcept : object_(other.release()) {}
    CvOwned& operator=(CvOwned&& other) noexcept {
        reset(other.release());
        return *this;
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    /// Hands the object to the caller, who then owns it.
    T* release() noexcept {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

    void reset(T* object = nullptr) noexcept {
        if (object_) releaseCv(object_);
        object_ = object;
    }

private:
    T* object_;
};

using OwnedImage = CvOwned<IplImage>;
using OwnedMat = CvOwned<CvMat>;

}  // namespace ocelo
