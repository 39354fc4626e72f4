// camera_edges [VIDEO] [--frames N]: shows the camera (or the video file) in
// one window and its Canny edges in another, frame by frame. Stops on a key,
// at the end of the video, or after N frames; then prints how many frames
// it showed.
#include <ocelo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

IMGGRY luma(const IMGCOR& colour) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) {
        const COR& p = colour.data()[k];
        grey.data()[k] = static_cast<uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
    }
    return grey;
}

}  // namespace

int main(int argc, char** argv) {
    std::string video;
    int frames = 0;  // 0: no limit
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--frames" && k + 1 < argc) {
            frames = std::atoi(argv[++k]);
        } else if (video.empty() && arg[0] != '-') {
            video = arg;
        } else {
            std::fprintf(stderr, "usage: camera_edges [VIDEO] [--frames N]\n");
            return 2;
        }
    }
    try {
        WEBCAM camera;
        if (video.empty()) {
            camera.open(0, 480, 640);
        } else {
            camera.open(video);
        }
        int shown = 0;
        while (frames == 0 || shown < frames) {
            IplImage* frame = nullptr;  // belongs to the capture
            camera.getframe(&frame);
            if (!frame) break;  // the end of the video
            IMGCOR colour;
            zk2IMGCOR(frame, colour);
            const IMGBIN edges = zkCanny(luma(colour), 50, 150, 3);
            const int key_camera = zkMostra(colour, 0, "camera");
            const int key_edges = zkMostra(edges, 0, "edges");
            ++shown;
            if (key_camera >= 0 || key_edges >= 0) break;
        }
        zkDestroiJanela("camera");
        zkDestroiJanela("edges");
        std::printf("%d frames\n", shown);
    } catch (const Erro& e) {
        std::fprintf(stderr, "camera_edges: %s\n", e.what());
        return 1;
    }
    return 0;
}
