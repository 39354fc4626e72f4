// zkNCC against the bound that FFTW sets for the same three transforms: two
// real-to-complex forward transforms and one complex-to-real inverse, of
// the optimal size zkNCC transforms at, planned with FFTW_MEASURE on
// buffers kept from call to call (what an engine with nothing else to do
// would take). Argument "threads": the threads of both (cv::setNumThreads
// and FFTW's planner).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <cstring>

#include "common/random_images.h"
#include "ocelo.h"
#include "pair_timer.h"

namespace {

// Three FFTW plans over buffers of an M x N real transform.
class FftwThree {
public:
    FftwThree(int rows, int cols, int threads) {
        fftwf_plan_with_nthreads(threads);
        const size_t real = static_cast<size_t>(rows) * cols;
        const size_t complex = static_cast<size_t>(rows) * (cols / 2 + 1);
        a_ = fftwf_alloc_real(real);
        b_ = fftwf_alloc_real(real);
        fa_ = fftwf_alloc_complex(complex);
        fb_ = fftwf_alloc_complex(complex);
        forward_a_ = fftwf_plan_dft_r2c_2d(rows, cols, a_, fa_, FFTW_MEASURE);
        forward_b_ = fftwf_plan_dft_r2c_2d(rows, cols, b_, fb_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_2d(rows, cols, fa_, a_, FFTW_MEASURE);
        // Planning with FFTW_MEASURE overwrites the buffers: fill them after.
        for (size_t k = 0; k < real; ++k) a_[k] = b_[k] = static_cast<float>(k % 251);
    }
    ~FftwThree() {
        fftwf_destroy_plan(forward_a_);
        fftwf_destroy_plan(forward_b_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(a_);
        fftwf_free(b_);
        fftwf_free(fa_);
        fftwf_free(fb_);
    }
    FftwThree(const FftwThree&) = delete;
    FftwThree& operator=(const FftwThree&) = delete;

    void run() {
        fftwf_execute(forward_a_);
        fftwf_execute(forward_b_);
        // The inverse destroys its input: it runs on the first spectrum,
        // which the next call makes again.
        fftwf_execute(inverse_);
        benchmark::DoNotOptimize(a_[0]);
    }

private:
    float *a_, *b_;
    fftwf_complex *fa_, *fb_;
    fftwf_plan forward_a_, forward_b_, inverse_;
};

void NccVsFftwBound(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int t = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    IMGGRY image = testcommon::randomGrey(size, size, 13);
    IMGGRY templ = testcommon::randomGrey(t, t, 14);
    const int m = cv::getOptimalDFTSize(size + t - 1);
    FftwThree fftw(m, m, threads);
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(zkNCC(image, templ, false)); }, [&] { fftw.run(); });
    state.counters["transform_side"] = m;
    cv::setNumThreads(previous);
}
BENCHMARK(NccVsFftwBound)
    ->Args({1024, 64, 8})
    ->Args({4096, 32, 8})
    ->Args({1024, 64, 1})
    ->Args({4096, 32, 1})
    ->ArgNames({"size", "template", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    fftwf_init_threads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fftwf_cleanup_threads();
    return 0;
}
