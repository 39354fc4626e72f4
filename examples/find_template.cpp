// find_template IMAGE TEMPLATE: where TEMPLATE fits IMAGE best by normalised
// cross-correlation. Prints "row col score": the image pixel under the
// template's centre pixel, and the score there (1 for an exact copy).
#include <ocelo.h>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: find_template IMAGE TEMPLATE\n");
        return 2;
    }
    try {
        IMGGRY image, templ;
        zkLe(image, argv[1]);
        zkLe(templ, argv[2]);
        const IMGFLT scores = zkNCC(image, templ, false);

        int best_row = -1, best_col = -1;
        float best = -INFINITY;
        for (int i = 0; i < scores.rows(); ++i) {
            for (int j = 0; j < scores.cols(); ++j) {
                // A template without contrast scores NaN, which never wins.
                if (scores(i, j) > best) {
                    best = scores(i, j);
                    best_row = i;
                    best_col = j;
                }
            }
        }
        if (best_row < 0) {
            std::fprintf(stderr, "find_template: the template has no contrast\n");
            return 1;
        }
        std::printf("%d %d %.6f\n", best_row, best_col, best);
    } catch (const Erro& e) {
        std::fprintf(stderr, "find_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
