// Showing images in HighGUI windows, with a hard copy on the key h.
#include <cctype>
#include <opencv2/highgui/highgui_c.h>
#include <string>

#include "bridge/cv_owned.h"
#include "display.h"
#include "ocelo/image_conversions.h"
#include "ocelo/io.h"

namespace {

constexpr int kWaitForKey = 1;
constexpr int kDestroyAfter = 2;
constexpr int kResizableWindow = 0;
constexpr int kNoKey = -1;

const char* const kHardCopy = "hardcopy.png";

// Reports when no display can be reached; the toolkit would end the process.
bool noDisplay() {
    if (ocelo::displayReachable()) return false;
    erro(ocelo::kNoDisplay, "");
    return true;
}

std::string windowName(std::string name) {
    if (name.empty()) name = std::to_string(zkNumJanela++);
    return name;
}

// h or H, as a backend may report either; other codes (-1, modifier keys
// such as 65505) lie outside tolower's domain and are not h.
bool isHardCopyKey(int key) { return key >= 0 && key <= 255 && std::tolower(key) == 'h'; }

IplImage* toIpl(const IMGCOR& image) { return IMGCOR2zk(image); }
IplImage* toIpl(const IMGGRY& image) { return IMGGRY2zk(image); }
IplImage* toIpl(const IMGBIN& image) { return IMGBIN2zk(image); }

// Waits as the flags say, writes the hard copy from the caller's image on h,
// and closes the window when asked.
template <class Image>
int finish(const Image& image, int flags, const std::string& name) {
    const int key = cvWaitKey((flags & kWaitForKey) ? 0 : 1);
    if (isHardCopyKey(key)) zkImp(image, kHardCopy);
    if (flags & kDestroyAfter) cvDestroyWindow(name.c_str());
    return key;
}

// A converted copy in a window that the user can resize, sized to the image;
// the window keeps its own copy of the pixels.
template <class Image>
int showConverted(const Image& image, int flags, std::string name) {
    if (noDisplay()) return kNoKey;
    name = windowName(std::move(name));
    {
        ocelo::OwnedImage converted(toIpl(image));
        cvNamedWindow(name.c_str(), kResizableWindow);
        cvShowImage(name.c_str(), converted.get());
        cvResizeWindow(name.c_str(), converted->width, converted->height);
    }
    return finish(image, flags, name);
}

}  // namespace

int zkMostra(IplImage* image, int flags, std::string name) {
    if (noDisplay()) return kNoKey;
    name = windowName(std::move(name));
    cvNamedWindow(name.c_str(), CV_WINDOW_AUTOSIZE);
    cvShowImage(name.c_str(), image);
    return finish(image, flags, name);
}

int zkMostra(IMGCOR image, int flags, std::string name) { return showConverted(image, flags, std::move(name)); }
int zkMostra(IMGGRY image, int flags, std::string name) { return showConverted(image, flags, std::move(name)); }
int zkMostra(IMGBIN image, int flags, std::string name) { return showConverted(image, flags, std::move(name)); }

void zkDestroiJanela(std::string name) { cvDestroyWindow(name.c_str()); }

void zkEsperaDestroiTodasJanelas() {
    cvWaitKey(0);
    cvDestroyAllWindows();
}
