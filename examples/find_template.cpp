// find_template IMAGE TEMPLATE: where TEMPLATE fits IMAGE best by normalised
// cross-correlation, among the positions where it lies wholly inside. Prints
// "row col score": the image pixel under the template's centre pixel, and
// the score there (1 for an exact copy).
#include <ocelo.h>

#include <cstdio>
#include <vector>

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

        BUSCA_CASAMENTOS search;
        search.template_rows = templ.rows();
        search.template_cols = templ.cols();
        search.top = 1;
        // A template without contrast scores NaN, which never matches.
        const std::vector<CASAMENTO> best = zkCasamentos(scores, search);
        if (best.empty()) {
            std::fprintf(stderr, "find_template: the template has no contrast\n");
            return 1;
        }
        std::printf("%d %d %.6f\n", static_cast<int>(best[0].row), static_cast<int>(best[0].col), best[0].score);
    } catch (const Erro& e) {
        std::fprintf(stderr, "find_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
