// Windows on a real (virtual) X display: names, flags, keys sent with
// xdotool, the hard copy, window sizes, and closing. Keys reach a window
// through the window system, so each test sends them from a background
// process once the window exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/highgui/highgui_c.h>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "ocelo.h"

namespace {

// Sends `keys` (xdotool key names) to the window titled `name` once it is
// shown, as input events of the server to the focused window (events sent
// to the window itself can outlive a window that closes on the key);
// bounded in time so that no process outlives a failed test.
void sendKeysLater(const std::string& name, const std::string& keys) {
    const std::string command = "(sleep 0.3; timeout 20 xdotool search --sync --name '^" + name +
                                "$' windowfocus --sync; timeout 10 xdotool key --delay 100 " + keys +
                                ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// The size that the window system gives the top-level window titled `name`.
cv::Size windowSystemSize(const std::string& name) {
    const std::string command = "timeout 20 xdotool search --name '^" + name + "$' getwindowgeometry 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256];
    cv::Size size;
    while (std::fgets(line, sizeof line, pipe)) {
        int w = 0, h = 0;
        if (std::sscanf(line, " Geometry: %dx%d", &w, &h) == 2) size = cv::Size(w, h);
    }
    pclose(pipe);
    return size;
}

// Whether HighGUI still shows the named window. With every window gone the
// Qt backend refuses the question itself, which also means no window.
bool windowShown(const std::string& name) {
    cvWaitKey(1);
    try {
        return cv::getWindowProperty(name, cv::WND_PROP_VISIBLE) > 0;
    } catch (const cv::Exception&) {
        return false;
    }
}

class CurrentDirectory {
public:
    CurrentDirectory() : previous_(std::filesystem::current_path()) {
        path_ = std::filesystem::temp_directory_path() / ("ocelo-window-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~CurrentDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

IMGGRY greyPicture(int rows, int cols) {
    IMGGRY image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>((3 * i + 5 * j) % 256);
    return image;
}

class Windows : public ::testing::Test {
protected:
    void TearDown() override {
        cvDestroyAllWindows();
        cvWaitKey(1);
    }
};

TEST_F(Windows, UnnamedWindowsAreNumberedByTheCounter) {
    zkNumJanela = 0;
    const IMGGRY image = greyPicture(20, 30);
    EXPECT_EQ(zkMostra(image, 0, ""), -1);
    EXPECT_EQ(zkMostra(image, 0, ""), -1);
    EXPECT_EQ(zkNumJanela, 2);
    EXPECT_TRUE(windowShown("0"));
    EXPECT_TRUE(windowShown("1"));
    zkMostra(image, 0, "named");
    EXPECT_EQ(zkNumJanela, 2);
    EXPECT_TRUE(windowShown("named"));
}

TEST_F(Windows, FlagsChooseWaitingAndClosing) {
    const IMGGRY image = greyPicture(20, 30);
    // Bits 0 and 1 clear (0, and 4, whose other bit is ignored): no wait, the window stays.
    for (int flags : {0, 4}) {
        const std::string name = "stay" + std::to_string(flags);
        EXPECT_EQ(zkMostra(image, flags, name), -1);
        EXPECT_TRUE(windowShown(name));
    }
    // 2 flashes the image and closes the window.
    EXPECT_EQ(zkMostra(image, 2, "flash"), -1);
    EXPECT_FALSE(windowShown("flash"));
    // 1 waits for the key and leaves the window; 3 and 7 wait and close it.
    for (int flags : {1, 3, 7}) {
        const std::string name = "wait" + std::to_string(flags);
        sendKeysLater(name, "x");
        EXPECT_EQ(zkMostra(image, flags, name), 'x');
        EXPECT_EQ(windowShown(name), flags == 1) << flags;
    }
}

TEST_F(Windows, HardCopyOnH) {
    CurrentDirectory here;
    const IMGGRY image = greyPicture(21, 34);
    sendKeysLater("grey", "h");
    EXPECT_EQ(zkMostra(image, 1, "grey"), 'h');
    const cv::Mat copy = cv::imread("hardcopy.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(copy.type(), CV_8UC1);
    ASSERT_EQ(copy.rows, 21);
    ASSERT_EQ(copy.cols, 34);
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 34; ++j) ASSERT_EQ(copy.at<uint8_t>(i, j), image(i, j));

    // A binary image is written as 0 and 255.
    IMGBIN binary(5, 40);
    binary.set(2, 33, true);
    sendKeysLater("binary", "h");
    EXPECT_EQ(zkMostra(binary, 1, "binary"), 'h');
    const cv::Mat bits = cv::imread("hardcopy.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(bits.type(), CV_8UC1);
    ASSERT_EQ(bits.cols, 40);
    EXPECT_EQ(bits.at<uint8_t>(2, 33), 255);
    EXPECT_EQ(bits.at<uint8_t>(2, 32), 0);
}

TEST_F(Windows, ShiftHAsTheBackendDeliversIt) {
    // The backend reports the Shift press on its own, then the letter in
    // lower case; the letter writes the hard copy, the Shift press does not.
    CurrentDirectory here;
    const IMGGRY image = greyPicture(8, 9);
    sendKeysLater("shift", "shift+h");
    const int first = zkMostra(image, 1, "shift");
    EXPECT_FALSE(std::filesystem::exists("hardcopy.png")) << "key " << first;
    const int second = first == 'h' || first == 'H' ? first : zkMostra(image, 1, "shift");
    EXPECT_TRUE(second == 'h' || second == 'H') << second;
    EXPECT_TRUE(std::filesystem::exists("hardcopy.png"));
}

TEST_F(Windows, ColourWindowsTakeTheImagesSize) {
    IMGCOR colour(480, 640);
    colour.fill(COR{200, 30, 10});
    zkMostra(colour, 0, "resizable");
    cvWaitKey(200);
    EXPECT_EQ(windowSystemSize("resizable"), cv::Size(640, 480));
    EXPECT_NE(cv::getWindowProperty("resizable", cv::WND_PROP_AUTOSIZE), 1.0);

    IplImage* same = IMGCOR2zk(colour);
    zkMostra(same, 0, "autosized");
    cvWaitKey(200);
    EXPECT_EQ(cv::getWindowImageRect("autosized").size(), cv::Size(640, 480));
    EXPECT_EQ(cv::getWindowProperty("autosized", cv::WND_PROP_AUTOSIZE), 1.0);
    cvReleaseImage(&same);
}

TEST_F(Windows, DestroyingWindows) {
    const IMGGRY image = greyPicture(10, 10);
    zkMostra(image, 0, "one");
    zkMostra(image, 0, "two");
    zkDestroiJanela("one");
    EXPECT_FALSE(windowShown("one"));
    EXPECT_TRUE(windowShown("two"));
    sendKeysLater("two", "q");
    zkEsperaDestroiTodasJanelas();
    EXPECT_FALSE(windowShown("two"));
}

TEST_F(Windows, TelaShowsWaitsAndCloses) {
    CurrentDirectory here;
    const IMGGRY image = greyPicture(12, 12);
    zkNumJanela = 40;
    sendKeysLater("40", "space");
    zkImp(image, "tela");
    EXPECT_EQ(zkNumJanela, 41);
    EXPECT_FALSE(windowShown("40"));
    EXPECT_FALSE(std::filesystem::exists("tela"));
}

}  // namespace
