/*
 * Copies pixels between the image library's 8-bit grey, binary and colour images and OpenCV's
 * IplImage, in both directions. The public overloads only choose a report text; three templates do
 * the work, creating a new IplImage, filling an existing one or reading one. A caller's IplImage
 * is checked before its pixels are touched, and a refused one is reported through erro with the
 * destination left as it was.
 */
#include "ocelo/image_conversions.h"

#include "cv_owned.h"
#include "pixel_copy.h"

namespace {

constexpr int kGreyChannels = 1;
constexpr int kColourChannels = 3;

// Declared without a general body, so an image type with no specialisation below fails to link.
template <class Image>
int channelsOf();
template <> int channelsOf<IMGGRY>() { return kGreyChannels; }
template <> int channelsOf<IMGBIN>() { return kGreyChannels; }
template <> int channelsOf<IMGCOR>() { return kColourChannels; }

// An 8-bit IplImage of `channels` channels whose rows hold height × width
// pixels: what the pixel loops may read or write.
bool isByteImage(const IplImage* image, int channels) {
    // widthStep counts bytes: a colour row 5 pixels wide needs at least 15. The product is taken
    // in long long because a huge width times 3 would overflow int.
    return image && image->depth == IPL_DEPTH_8U && image->nChannels == channels && image->width >= 0 &&
           image->height >= 0 && image->widthStep >= static_cast<long long>(image->width) * channels &&
           (image->imageData || image->width == 0 || image->height == 0);
}

template <class Image>
IplImage* createFrom(const Image& image) {
    ocelo::OwnedImage converted(cvCreateImage(cvSize(image.cols(), image.rows()), IPL_DEPTH_8U, channelsOf<Image>()));
    ocelo::copyToIpl(image, converted.get());
    // Until this release the guard frees the image if the copy throws; afterwards the caller owns
    // it.
    return converted.release();
}

template <class Image>
void fill(const Image& image, IplImage* destination, const char* message) {
    if (!isByteImage(destination, channelsOf<Image>()) || destination->height != image.rows() ||
        destination->width != image.cols()) {
        erro(message, "");
        // erro may return, so this keeps the copy from running on a mismatched destination.
        return;
    }
    ocelo::copyToIpl(image, destination);
}

template <class Image>
void read(const IplImage* source, Image& destination, const char* message) {
    if (!isByteImage(source, channelsOf<Image>())) {
        erro(message, "");
        return;
    }
    destination.resize(source->height, source->width);
    ocelo::copyFromIpl(source, destination);
}

}  // namespace

IplImage* IMGGRY2zk(const IMGGRY& image) { return createFrom(image); }
IplImage* IMGCOR2zk(const IMGCOR& image) { return createFrom(image); }
IplImage* IMGBIN2zk(const IMGBIN& image) { return createFrom(image); }

// zkFraseErro finds its sentence by the "2zk" in these texts.
void IMGGRY2zk(const IMGGRY& image, IplImage* destination) { fill(image, destination, "Erro: IMGGRY2zk"); }
void IMGCOR2zk(const IMGCOR& image, IplImage* destination) { fill(image, destination, "Erro: IMGCOR2zk"); }
void IMGBIN2zk(const IMGBIN& image, IplImage* destination) { fill(image, destination, "Erro: IMGBIN2zk"); }

void zk2IMGGRY(const IplImage* source, IMGGRY& destination) {
    read(source, destination, "Erro: zk2IMGGRY formato invalido");
}
void zk2IMGCOR(const IplImage* source, IMGCOR& destination) {
    read(source, destination, "Erro: zk2IMGCOR formato invalido");
}
void zk2IMGBIN(const IplImage* source, IMGBIN& destination) {
    read(source, destination, "Erro: zk2IMGBIN formato invalido");
}
