// Writing images: the image library's own formats through imp, every other
// name through OpenCV, and the name "tela" to a window.
#include <initializer_list>
#include <string>

#include "bridge/cv_owned.h"
#include "legacy_files.h"
#include "ocelo/image_conversions.h"
#include "ocelo/io.h"

namespace {

// The name is compared whole and case-sensitively, so "Tela" or "tela.png" is taken as a file
// name.
const char* const kScreen = "tela";

// The suffix, cut to its first three characters, compared case-sensitively
// with the suffixes that go to imp.
bool goesToImp(const std::string& name, std::initializer_list<const char*> suffixes) {
    // The cut turns "jpeg" into "jpe", which none of the lists holds, so such a name goes to
    // OpenCV while "jpg" goes to imp.
    const std::string key = sufixo(name).substr(0, 3);
    for (const char* suffix : suffixes) {
        if (key == suffix) return true;
    }
    return false;
}

// Takes ownership of `converted`: callers hand over a fresh conversion and must not release it
// themselves.
void saveThroughOpenCV(IplImage* converted, const std::string& name) {
    ocelo::OwnedImage owned(converted);
    ocelo::saveImage(name.c_str(), owned.get());
}

}  // namespace

void zkImp(IplImage* image, std::string name) {
    if (name == kScreen) {
        // The flags 3 wait for a key and then close the window. The key h calls zkImp again with a
        // png name, which goes to OpenCV, so the two do not loop.
        zkMostra(image, 3, "");
        return;
    }
    if (!goesToImp(name, {"tga", "txt", "mat", "img", "jpg", "pgm", "ppm"})) {
        ocelo::saveImage(name.c_str(), image);
        return;
    }
    if (image && image->nChannels == 1) {
        IMGGRY grey(0, 0);
        zk2IMGGRY(image, grey);
        // `grey` starts at 0 x 0, so if the conversion fails and leaves it so, the sizes differ
        // and nothing is written.
        if (grey.rows() == image->height && grey.cols() == image->width) imp(grey, name);
    } else if (image && image->nChannels == 3) {
        IMGCOR colour(0, 0);
        zk2IMGCOR(image, colour);
        if (colour.rows() == image->height && colour.cols() == image->width) imp(colour, name);
    } else {
        // A null image with one of these suffixes ends here too, as do 2 and 4 channels.
        erro("Erro: zkImp formato invalido", "");
    }
}

void zkImp(const IMGCOR& image, std::string name) {
    if (name == kScreen) {
        zkMostra(image, 3, "");
    } else if (goesToImp(name, {"tga", "txt", "mat", "img", "jpg", "ppm"})) {
        imp(image, name);
    } else {
        saveThroughOpenCV(IMGCOR2zk(image), name);
    }
}

void zkImp(const IMGGRY& image, std::string name) {
    if (name == kScreen) {
        zkMostra(image, 3, "");
    } else if (goesToImp(name, {"tga", "txt", "mat", "img", "jpg", "pgm"})) {
        imp(image, name);
    } else {
        saveThroughOpenCV(IMGGRY2zk(image), name);
    }
}

void zkImp(const IMGFLT& image, std::string name) {
    if (name == kScreen) {
        zkMostra(IMGGRY(image), 3, "");
    } else if (goesToImp(name, {"tga", "txt", "mat", "img", "jpg", "pgm"})) {
        imp(image, name);  // float data for img, txt and mat
    } else {
        saveThroughOpenCV(IMGGRY2zk(IMGGRY(image)), name);
    }
}

void zkImp(const IMGBIN& image, std::string name) {
    if (name == kScreen) {
        zkMostra(image, 3, "");
    } else if (goesToImp(name, {"bmp", "pbm", "txt", "mat"})) {
        imp(image, name);
    } else {
        // The grey overload chooses again: "tga" then reaches imp, "png" OpenCV.
        zkImp(IMGGRY(image), name);
    }
}
