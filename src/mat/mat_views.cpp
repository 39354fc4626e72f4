// cv::Mat headers over the pixel blocks of the image classes.
#include "ocelo/mat.h"

#include "mat_types.h"

#include <cstdint>

namespace {

// The images keep their elements row-major without gaps, which is exactly a
// continuous cv::Mat; an empty image may have no block at all, and OpenCV
// refuses a header over a null block, so it gets an empty matrix.
template <class T>
cv::Mat view(const vimbra::Grid<T>& image) {
    const int type = ocelo::MatType<T>::value;
    if (image.rows() == 0 || image.cols() == 0) return cv::Mat(image.rows(), image.cols(), type);
    return cv::Mat(image.rows(), image.cols(), type, const_cast<T*>(image.data()));
}

template <class Stack>
cv::Mat planeView(Stack& stack, int plane) {
    // The stack reports a plane outside it; if the handler returns, the
    // spare plane it gives is empty and so is the view.
    return view(stack(plane));
}

}  // namespace

cv::Mat zkMatView(IMGGRY& image) { return view(image); }
cv::Mat zkMatView(IMGSHT& image) { return view(image); }
cv::Mat zkMatView(IMGFLT& image) { return view(image); }
cv::Mat zkMatView(IMGCPX& image) { return view(image); }
cv::Mat zkMatView(IMGCOR& image) { return view(image); }
cv::Mat zkMatView(const IMGGRY& image) { return view(image); }
cv::Mat zkMatView(const IMGSHT& image) { return view(image); }
cv::Mat zkMatView(const IMGFLT& image) { return view(image); }
cv::Mat zkMatView(const IMGCPX& image) { return view(image); }
cv::Mat zkMatView(const IMGCOR& image) { return view(image); }

cv::Mat zkMatView(I3DGRY& stack, int plane) { return planeView(stack, plane); }
cv::Mat zkMatView(I3DFLT& stack, int plane) { return planeView(stack, plane); }
cv::Mat zkMatView(I3DCPX& stack, int plane) { return planeView(stack, plane); }
