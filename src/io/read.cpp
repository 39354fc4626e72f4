// Reading images: OpenCV first or the image library first, by the target
// type, the name's suffix or the file's type code, with the other as fallback.
#include <string>

#include "bridge/cv_owned.h"
#include "legacy_files.h"
#include "ocelo/image_conversions.h"
#include "ocelo/io.h"
#include "ocelo/memory.h"
#include "read_claim.h"

namespace {

// Refuses, before anything is decoded, a file whose header claims more than
// the limit lets a read into `target` hold; a file whose header cannot be
// read goes on to the readers, which tell what is wrong with it.
bool claimFits(const std::string& name, char target) {
    CABECALHO header;
    bool known = false;
    return ocelo::readClaimFits(name, target, "zkLe", header, known);
}

// The grey read, once the claim has been checked.
void readGrey(IMGGRY& image, const std::string& name) {
    ocelo::OwnedImage loaded(ocelo::loadImage(name.c_str(), ocelo::kLoadGrey));
    if (loaded) {
        zk2IMGGRY(loaded.get(), image);
    } else {
        le(image, name);
    }
}

}  // namespace

IplImage* zkLe(std::string name, int flags) {
    if (static_cast<unsigned>(flags) > 1) {
        erro("Erro zkLe: flags invalido", "");
        return nullptr;
    }
    if (!claimFits(name, flags == ocelo::kLoadGrey ? '0' : '1')) return nullptr;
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
    if (!claimFits(name, 'c')) return;
    ocelo::OwnedImage loaded(ocelo::loadImage(name.c_str(), ocelo::kLoadColour));
    if (loaded) {
        zk2IMGCOR(loaded.get(), image);
    } else {
        le(image, name);
    }
}

void zkLe(IMGGRY& image, std::string name) {
    if (!claimFits(name, 'g')) return;
    readGrey(image, name);
}

void zkLe(IMGBIN& image, std::string name) {
    if (!claimFits(name, 'b')) return;
    if (vimbra::holdsBinary(TipoImg(name))) {
        le(image, name);
        return;
    }
    // le leaves an empty image when it has reported that the file cannot be
    // read; the binary image stays as it was then.
    IMGGRY grey;
    readGrey(grey, name);
    if (grey.rows() > 0 && grey.cols() > 0) image = grey;
}

void zkLe(IMGFLT& image, std::string name) {
    if (!claimFits(name, 'f')) return;
    if (ocelo::isLibraryFloatSuffix(name)) {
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
