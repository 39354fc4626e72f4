// follow_template VIDEO TOP LEFT ROWS COLS: follows the ROWS x COLS piece
// whose top-left corner is (TOP, LEFT) in the video's first frame through
// every frame, with one template prepared for the frames' size. Prints, per
// frame, "frame row col score" (the piece's top-left corner where it fits
// best, and its score), then "N frames, F frames/s" (the time of reading,
// converting and scoring the frames).
#include <ocelo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

IMGGRY luma(const IMGCOR& colour) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int k = 0; k < colour.total(); ++k) {
        const COR& p = colour.data()[k];
        grey.data()[k] = static_cast<uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
    }
    return grey;
}

// The next frame as grey, false at the end of the video.
bool nextFrame(WEBCAM& video, IMGGRY& grey) {
    IplImage* frame = nullptr;  // belongs to the capture
    video.getframe(&frame);
    if (!frame) return false;
    IMGCOR colour;
    zk2IMGCOR(frame, colour);
    grey = luma(colour);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: follow_template VIDEO TOP LEFT ROWS COLS\n");
        return 2;
    }
    const int top = std::atoi(argv[2]), left = std::atoi(argv[3]);
    const int rows = std::atoi(argv[4]), cols = std::atoi(argv[5]);
    try {
        WEBCAM video;
        video.open(argv[1]);
        IMGGRY frame;
        if (!nextFrame(video, frame)) {
            std::fprintf(stderr, "follow_template: the video has no frame\n");
            return 1;
        }
        if (rows < 1 || cols < 1 || top < 0 || left < 0 || top + rows > frame.rows() || left + cols > frame.cols()) {
            std::fprintf(stderr, "follow_template: the piece does not lie inside the %d x %d frames\n",
                         frame.rows(), frame.cols());
            return 2;
        }
        IMGGRY piece(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) piece(i, j) = frame(top + i, left + j);

        // The piece's spectrum and the buffers are made once, for every frame.
        const MODELO_NCC prepared(piece, frame.rows(), frame.cols(), false);
        BUSCA_CASAMENTOS search;
        search.top = 1;
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        do {
            const std::vector<CASAMENTO> best = prepared.casamentos(frame, search);
            ++frames;
            if (best.empty()) {
                std::printf("%d - - nan\n", frames);
                continue;
            }
            // Matches lie at the piece's anchor pixel; print its corner.
            const int row = static_cast<int>(best[0].row) - (rows - 1) / 2;
            const int col = static_cast<int>(best[0].col) - (cols - 1) / 2;
            std::printf("%d %d %d %.4f\n", frames, row, col, best[0].score);
        } while (nextFrame(video, frame));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d frames, %.1f frames/s\n", frames, seconds > 0 ? frames / seconds : 0.0);
    } catch (const Erro& e) {
        std::fprintf(stderr, "follow_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
