// One complex image convolved with every plane of a kernel stack. The
// image's spectrum is computed once; each kernel costs one forward and one
// inverse transform in a buffer reused for the whole stack.
#include <cstdint>
#include <vector>

#include "bridge/image_headers.h"
#include "bridge/memory_budget.h"
#include "ocelo/freq.h"
#include "ocelo/memory.h"
#include "bridge/pool.h"
#include "spectrum.h"
#include "transform.h"

namespace {

// R(k) <- window (x, y) of A * K(k), given A's spectrum; `kernel_spectrum`
// is the plane's work buffer. The planes are read and written in place
// through headers over their elements.
void convolvePlane(const CvMat* image_spectrum, const I3DCPX& kernels, I3DCPX& results, int k, int x, int y,
                   CvMat* kernel_spectrum) {
    const CvMat kernel = ocelo::headerOf(kernels(k));
    ocelo::forwardTransform(&kernel, kernel_spectrum);
    // The product goes into the kernel's buffer so that the image's
    // spectrum stays for the next kernel.
    ocelo::multiplySpectra(image_spectrum, kernel_spectrum, kernel_spectrum);
    CvMat result = ocelo::headerOf(results(k));
    ocelo::inverseDft(kernel_spectrum, y + result.rows);
    ocelo::copyWindow(kernel_spectrum, x, y, &result);
}

// R(k) = window (x, y) of A * K(k), with transforms of `transform_rows` x
// `transform_cols` elements at least. R has been sized by the caller. With
// enough planes each worker takes a run of them with a buffer of its own;
// otherwise the planes go in order, each transform split over the pool.
void convolveStack(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results, int transform_rows, int transform_cols,
                   int x, int y) {
    const int planes = kernels.planes();
    if (planes == 0) return;
    ocelo::StoreMat image_spectrum = ocelo::createTransformBuffer(transform_rows, transform_cols, CV_32FC2);
    const CvMat image = ocelo::headerOf(a);
    ocelo::forwardTransform(&image, image_spectrum.get());

    const CvMat* spectrum = image_spectrum.get();
    const size_t buffer_bytes = static_cast<size_t>(spectrum->rows) * spectrum->step;
    const int workers = ocelo::stackWorkers(planes, buffer_bytes);
    if (workers == 1) {
        ocelo::StoreMat kernel_spectrum(spectrum->rows, spectrum->cols, CV_32FC2);
        for (int k = 0; k < planes; ++k) convolvePlane(spectrum, kernels, results, k, x, y, kernel_spectrum.get());
        return;
    }
    // Every plane is a task of its own, so that a worker held up by the
    // machine's other work leaves the rest of the planes to the others; each
    // of the pool's threads makes its buffer at its first plane and keeps it
    // for the call (one thread runs one task at a time).
    std::vector<ocelo::StoreMat> buffers(static_cast<size_t>(workers));
    ocelo::parallelFor(
        cv::Range(0, planes),
        [&](const cv::Range& range) {
            const int slot = cv::getThreadNum();
            ocelo::StoreMat spare;
            ocelo::StoreMat& buffer = slot >= 0 && slot < workers ? buffers[static_cast<size_t>(slot)] : spare;
            if (!buffer) buffer = ocelo::StoreMat(spectrum->rows, spectrum->cols, CV_32FC2);
            for (int k = range.start; k < range.end; ++k)
                convolvePlane(spectrum, kernels, results, k, x, y, buffer.get());
        },
        planes);
}

bool hasElements(const IMGCPX& a, const I3DCPX& kernels) {
    return a.rows() > 0 && a.cols() > 0 && kernels.rows() > 0 && kernels.cols() > 0;
}

// zkMultConvV's work, checked against the budget as `operation`.
void convolveValidStack(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results, const char* operation) {
    if (a.rows() < kernels.rows() || a.cols() < kernels.cols()) {
        erro("Erro zkMultConvV: A menor que B", "");
        return;
    }
    if (kernels.planes() > 0 && (!hasElements(a, kernels) || !kernels.planesHaveStackSize())) {
        erro("Erro zkMultConv: pilha ou imagem invalida", "");
        return;
    }
    if (!ocelo::withinBudget(operation,
                             zkMemoriaMultConvV(a.rows(), a.cols(), kernels.planes(), kernels.rows(), kernels.cols())))
        return;
    const int rows = a.rows() - kernels.rows() + 1;
    const int cols = a.cols() - kernels.cols() + 1;
    results.resize(kernels.planes(), rows, cols);
    convolveStack(a, kernels, results, a.rows(), a.cols(), kernels.cols() - 1, kernels.rows() - 1);
}

}  // namespace

void zkMultConv(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results, char mode) {
    if (mode == 'v') {
        convolveValidStack(a, kernels, results, "zkMultConv");
        return;
    }
    ocelo::ConvWindow window;
    if (mode != 'f' && mode != 's') {
        erro("Erro: Modo invalido", "");
        return;
    }
    if (kernels.planes() > 0 && (!hasElements(a, kernels) || !kernels.planesHaveStackSize())) {
        erro("Erro zkMultConv: pilha ou imagem invalida", "");
        return;
    }
    if (!ocelo::withinBudget("zkMultConv", zkMemoriaMultConv(a.rows(), a.cols(), kernels.planes(), kernels.rows(),
                                                          kernels.cols(), mode)))
        return;
    ocelo::modeWindow(mode, a.rows(), a.cols(), kernels.rows(), kernels.cols(), window);
    if (kernels.planes() == 0) {
        results.resize(0, window.rows > 0 ? window.rows : 0, window.cols > 0 ? window.cols : 0);
        return;
    }
    results.resize(kernels.planes(), window.rows, window.cols);
    convolveStack(a, kernels, results, a.rows() + kernels.rows() - 1, a.cols() + kernels.cols() - 1, window.x,
                  window.y);
}

void zkMultConvV(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results) {
    convolveValidStack(a, kernels, results, "zkMultConvV");
}
