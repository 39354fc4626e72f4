// Reading images: OpenCV first or the image library first, by the target
// type, the name's suffix or the file's type code, with the other as fallback.
#include <string>

#include "bridge/cv_owned.h"
#include "legacy_files.h"
#include "ocelo/image_conversions.h"
#include "ocelo/io.h"

namespace {

bool isLibraryFloatSuffix(const std::string& name) {
    const std::string key = sufixo(name).substr(0, 3);
    return key == "img" || key == "txt" || key == "mat";
}

// A grey read as zkLe(IMGGRY&, name) makes it; false when nothing could be
// read (le has reported then, and `grey` is as it was).
bool readGrey(IMGGRY& grey, const std::string& name) {
    IMGGRY read;
    zkLe(read, name);
    if (read.rows() == 0 || read.cols() == 0) return false;
    grey = std::move(read);
    return true;
}

}  // namespace

IplImage* zkLe(std::string name, int flags) {
    if (static_cast<unsigned>(flags) > 1) {
        erro("Erro zkLe: flags invalido", "");
        return nullptr;
    }
    if (IplImage* loaded = ocelo::loadImage(name.c_str(), flags)) return loaded;
    // le leaves an empty image when it has reported that the file cannot be
    // read; no image is made from that.
    if (flags == ocelo::kLoadGrey) {
        IMGGRY grey;
        le(grey, name);
        return grey.rows() > 0 && grey.cols() > 0 ? IMGGRY2zk(grey) : nullptr;
    }
    IMGCOR colour;
    le(colour, name);
    return colour.rows() > 0 && colour.cols() > 0 ? IMGCOR2zk(colour) : nullptr;
}

void zkLe(IMGCOR& image, std::string name) {
    ocelo::OwnedImage loaded(ocelo::loadImage(name.c_str(), ocelo::kLoadColour));
    if (loaded) {
        zk2IMGCOR(loaded.get(), image);
    } else {
        le(image, name);
    }
}

void zkLe(IMGGRY& image, std::string name) {
    ocelo::OwnedImage loaded(ocelo::loadImage(name.c_str(), ocelo::kLoadGrey));
    if (loaded) {
        zk2IMGGRY(loaded.get(), image);
    } else {
        le(image, name);
    }
}

void zkLe(IMGBIN& image, std::string name) {
    if (vimbra::holdsBinary(TipoImg(name))) {
        le(image, name);
        return;
    }
    IMGGRY grey;
    if (readGrey(grey, name)) image = grey;
}

void zkLe(IMGFLT& image, std::string name) {
    if (isLibraryFloatSuffix(name)) {
        le(image, name);
        return;
    }
    ocelo::OwnedImage loaded(ocelo::loadImage(name.c_str(), ocelo::kLoadGrey));
    if (!loaded) {
        le(image, name);
        return;
    }
    IMGGRY grey(0, 0);
    zk2IMGGRY(loaded.get(), grey);
    image = grey;
}
