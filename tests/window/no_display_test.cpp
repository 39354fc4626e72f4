// Without a display the window calls report and return: the window toolkit
// would otherwise end the process (status 134). Each case runs in a child
// process with DISPLAY unset or naming an X server that does not exist.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/erro_scopes.h"
#include "ocelo.h"

namespace {

const char* const kNoDisplay = "Erro zkMostra: nenhuma tela disponivel para abrir janelas";

// A display number with no server's socket behind it.
std::string absentDisplay() {
    for (int n = 917;; ++n) {
        struct stat info;
        if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &info) != 0) return ":" + std::to_string(n);
    }
}

struct Environment {
    const char* what;
    std::function<void()> set;
};

const Environment kEnvironments[] = {
    {"DISPLAY unset", [] { unsetenv("DISPLAY"); }},
    {"DISPLAY naming no server", [] { setenv("DISPLAY", absentDisplay().c_str(), 1); }},
};

struct Call {
    const char* what;
    std::function<int()> run;  // the key that zkMostra gave, or -1
};

IMGGRY smallGrey() {
    IMGGRY image(4, 5);
    image.fill(90);
    return image;
}

const Call kCalls[] = {
    {"zkMostra(IMGGRY)", [] { return zkMostra(smallGrey(), 1, "w"); }},
    {"zkMostra(IMGCOR)", [] { return zkMostra(IMGCOR(3, 3), 3, ""); }},
    {"zkMostra(IMGBIN)", [] { return zkMostra(IMGBIN(3, 3), 0, "w"); }},
    {"zkMostra(IplImage*)", [] {
         IplImage* image = IMGGRY2zk(smallGrey());
         const int key = zkMostra(image, 1, "w");
         cvReleaseImage(&image);
         return key;
     }},
    {"zkImp(IMGGRY, tela)", [] { zkImp(smallGrey(), "tela"); return -1; }},
    {"zkImp(IMGCOR, tela)", [] { zkImp(IMGCOR(2, 2), "tela"); return -1; }},
    {"zkImp(IMGFLT, tela)", [] { zkImp(IMGFLT(2, 2), "tela"); return -1; }},
    {"zkImp(IMGBIN, tela)", [] { zkImp(IMGBIN(2, 2), "tela"); return -1; }},
    {"zkImp(IplImage*, tela)", [] {
         IplImage* image = IMGGRY2zk(smallGrey());
         zkImp(image, "tela");
         cvReleaseImage(&image);
         return -1;
     }},
};

// In the child: the reports, the key and the window counter, on stderr,
// then a plain exit. The toolkit picks its platform from QT_QPA_PLATFORM,
// which must not lead it to one without a display server here.
[[noreturn]] void runWithoutDisplay(const Environment& environment, const Call& call) {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    environment.set();
    testcommon::RecordErros recording;
    zkNumJanela = 0;
    const int key = call.run();
    for (const std::string& message : testcommon::RecordErros::messages()) std::fprintf(stderr, "[%s]\n", message.c_str());
    std::fprintf(stderr, "reports %zu key %d windows %d\n", testcommon::RecordErros::messages().size(), key,
                 zkNumJanela);
    std::exit(0);
}

TEST(NoDisplay, EveryWindowCallReportsOnceAndReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Environment& environment : kEnvironments) {
        for (const Call& call : kCalls) {
            SCOPED_TRACE(std::string(environment.what) + ", " + call.what);
            // Exactly one report, no key, no window numbered.
            EXPECT_EXIT(runWithoutDisplay(environment, call), ::testing::ExitedWithCode(0),
                        "^\\[" + std::string(kNoDisplay) + "\\]\nreports 1 key -1 windows 0\n$");
        }
    }
}

}  // namespace
