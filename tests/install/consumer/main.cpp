// A tiny program written as a user of the installed library would write it:
// a colour image through OpenCV and back, and an error report caught.
#include <ocelo.h>

#include <cstdio>

int main() {
    IMGCOR image(2, 3);
    image(1, 2) = COR{10, 20, 30};
    IplImage* converted = IMGCOR2zk(image);
    const unsigned char* pixel = reinterpret_cast<unsigned char*>(converted->imageData) + converted->widthStep + 6;
    const bool bgr = pixel[0] == 30 && pixel[1] == 20 && pixel[2] == 10;

    IMGCOR back;
    zk2IMGCOR(converted, back);
    cvReleaseImage(&converted);

    bool reported = false;
    try {
        IMGGRY grey;
        zk2IMGGRY(nullptr, grey);
    } catch (const Erro& e) {
        reported = e.what() == std::string("Erro: zk2IMGGRY formato invalido");
    }

    const bool ok = bgr && back(1, 2) == COR{10, 20, 30} && reported;
    std::printf("%s\n", ok ? "consumer ok" : "consumer FAILED");
    return ok ? 0 : 1;
}
