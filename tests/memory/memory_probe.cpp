// Runs one operation on inputs of the sizes named on its command line and
// prints the library's estimate for it and the peak resident memory that the
// call added, both in bytes:
//     memory_probe THREADS OPERATION SIZES...
//     -> "estimate E peak P"
//     memory_probe 1 refuse LIMIT FILE g|c|v
//     -> "refused R peak P"
// Run in a process of its own per measurement, so that no earlier call's
// memory is reused. Inputs are made first and moved into the call, so the
// peak counts what the operation holds beyond its arguments. A small call of
// the same operation runs first, so that OpenCV's pool has its threads and
// the code its pages before the baseline is taken.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>

#include <opencv2/core/utility.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/random_images.h"
#include "ocelo.h"
#include "peak_sampler.h"

namespace {

// The sampler that the releases below read for, while one runs.
std::atomic<memtest::PeakSampler*> sampling{nullptr};

}  // namespace

// Every release of a block of 64 KiB or more, by the library, OpenCV or the
// image library's file reads, takes a reading first. Left out under the
// sanitizers, whose own allocator stands in these places (the measurements
// are skipped there).
#if !defined(__SANITIZE_ADDRESS__)
namespace {

void noteBeforeRelease(size_t bytes) {
    if (bytes < (size_t{64} << 10)) return;
    if (memtest::PeakSampler* sampler = sampling.load(std::memory_order_relaxed)) sampler->noteNow();
}

}  // namespace

extern "C" void __libc_free(void* block);
extern "C" void free(void* block) {
    if (block) noteBeforeRelease(malloc_usable_size(block));
    __libc_free(block);
}
extern "C" int munmap(void* address, size_t length) {
    using Unmap = int (*)(void*, size_t);
    static const Unmap next = reinterpret_cast<Unmap>(dlsym(RTLD_NEXT, "munmap"));
    noteBeforeRelease(length);
    return next(address, length);
}
#endif

namespace {

using testcommon::randomComplex;
using testcommon::randomComplexStack;
using testcommon::randomFloat;
using testcommon::randomGrey;
using testcommon::randomGreyStack;

struct Probe {
    uint64_t estimate;
    std::function<void()> run;  // holds its inputs; runs the operation once
};

int number(char** argv, int k) { return std::atoi(argv[k]); }

IMGBIN maskOfDensity(int rows, int cols, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution set(density);
    IMGBIN mask(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) mask.set(i, j, set(rng));
    return mask;
}

int64_t setPixels(const IMGBIN& mask) {
    int64_t count = 0;
    for (int i = 0; i < mask.rows(); ++i)
        for (int j = 0; j < mask.cols(); ++j) count += mask.get(i, j);
    return count;
}

// The probe of `op` with sizes from argv[first]; `scale` shrinks every size
// for the warm-up call.
Probe makeProbe(const std::string& op, char** argv, int argc, int first, bool small) {
    auto n = [&](int k) {
        if (first + k >= argc) {
            std::fprintf(stderr, "memory_probe: %s needs more sizes\n", op.c_str());
            std::exit(2);
        }
        const int value = number(argv, first + k);
        return small ? std::max(1, std::min(value, 16)) : value;
    };
    auto text = [&](int k) { return std::string(argv[first + k]); };
    if (op == "ncc") {
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto templ = std::make_shared<IMGGRY>(randomGrey(n(2), n(3), 2));
        return {zkMemoriaNCC(n(0), n(1), n(2), n(3)), [=] {
                    IMGFLT scores = zkNCC(std::move(*image), std::move(*templ), false);
                }};
    }
    if (op == "multncc") {
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto stack = std::make_shared<I3DGRY>(randomGreyStack(n(2), n(3), n(4), 2));
        return {zkMemoriaMultNCC(n(0), n(1), n(2), n(3), n(4)), [=] {
                    IMGFLT best;
                    IMGSHT which;
                    zkMultNCC(std::move(*image), std::move(*stack), best, which, false, false);
                }};
    }
    if (op == "nccf" || op == "nccmask" || op == "nccmaskf") {
        // Float data around a large offset; the masked forms with every
        // third template pixel left out.
        auto image = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, 5e6f, 5.02e6f));
        auto templ = std::make_shared<IMGFLT>(randomFloat(n(2), n(3), 2, 5e6f, 5.02e6f));
        auto mask = std::make_shared<IMGGRY>(n(2), n(3));
        for (int k = 0; k < mask->total(); ++k) mask->data()[k] = k % 3 != 0;
        if (op == "nccf")
            return {zkMemoriaNCC(n(0), n(1), n(2), n(3), true),
                    [=] { IMGFLT scores = zkNCC(std::move(*image), std::move(*templ), false); }};
        if (op == "nccmaskf")
            return {zkMemoriaNCCMascara(n(0), n(1), n(2), n(3), true), [=] {
                        IMGFLT scores = zkNCCMascara(std::move(*image), std::move(*templ), std::move(*mask));
                    }};
        auto grey = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto grey_templ = std::make_shared<IMGGRY>(randomGrey(n(2), n(3), 2));
        return {zkMemoriaNCCMascara(n(0), n(1), n(2), n(3), false), [=] {
                    IMGFLT scores = zkNCCMascara(std::move(*grey), std::move(*grey_templ), std::move(*mask));
                }};
    }
    if (op.rfind("prepared", 0) == 0) {
        // "prepared", "preparedf", "preparedmask", "preparedmaskf": making
        // the object; with "call" after them, one scene scored on an object
        // made beforehand.
        const bool call = op.size() > 4 && op.compare(op.size() - 4, 4, "call") == 0;
        const std::string form = op.substr(8, op.size() - 8 - (call ? 4 : 0));
        const bool real = form == "f" || form == "maskf";
        const bool masked = form == "mask" || form == "maskf";
        auto grey = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto values = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, 5e6f, 5.02e6f));
        auto grey_templ = std::make_shared<IMGGRY>(randomGrey(n(2), n(3), 2));
        auto templ = std::make_shared<IMGFLT>(randomFloat(n(2), n(3), 2, 5e6f, 5.02e6f));
        auto mask = std::make_shared<IMGGRY>(n(2), n(3));
        for (int k = 0; k < mask->total(); ++k) mask->data()[k] = k % 3 != 0;
        const int rows = n(0), cols = n(1);
        auto make = [=] {
            if (masked) return real ? MODELO_NCC(*templ, *mask, rows, cols) : MODELO_NCC(*grey_templ, *mask, rows, cols);
            return real ? MODELO_NCC(*templ, rows, cols, false) : MODELO_NCC(*grey_templ, rows, cols, false);
        };
        if (!call) {
            return {zkMemoriaModeloNCC(n(0), n(1), n(2), n(3), real, masked), [=] { MODELO_NCC made = make(); }};
        }
        auto prepared = std::make_shared<MODELO_NCC>(make());
        return {zkMemoriaModeloNCCCena(n(0), n(1), n(2), n(3), real, masked), [=] {
                    IMGFLT scores = real ? prepared->ncc(*values) : prepared->ncc(*grey);
                }};
    }
    if (op == "multnccf") {
        auto image = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, 0.0f, 1.0f));
        auto stack = std::make_shared<I3DFLT>(n(2), n(3), n(4));
        for (int k = 0; k < n(2); ++k) (*stack)(k) = randomFloat(n(3), n(4), 2 + k, 0.0f, 1.0f);
        return {zkMemoriaMultNCC(n(0), n(1), n(2), n(3), n(4), true), [=] {
                    IMGFLT best;
                    IMGSHT which;
                    zkMultNCC(std::move(*image), std::move(*stack), best, which, false, false);
                }};
    }
    if (op == "multnccmask" || op == "multnccmaskf") {
        // Every third template pixel left out.
        const bool real = op == "multnccmaskf";
        auto mask = std::make_shared<IMGGRY>(n(3), n(4));
        for (int k = 0; k < mask->total(); ++k) mask->data()[k] = k % 3 != 0;
        const uint64_t estimate = zkMemoriaMultNCCMascara(n(0), n(1), n(2), n(3), n(4), real);
        if (real) {
            auto image = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, 5e6f, 5.02e6f));
            auto stack = std::make_shared<I3DFLT>(n(2), n(3), n(4));
            for (int k = 0; k < n(2); ++k) (*stack)(k) = randomFloat(n(3), n(4), 2 + k, 5e6f, 5.02e6f);
            return {estimate, [=] {
                        IMGFLT best;
                        IMGSHT which;
                        zkMultNCCMascara(std::move(*image), std::move(*stack), std::move(*mask), best, which, false);
                    }};
        }
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto stack = std::make_shared<I3DGRY>(randomGreyStack(n(2), n(3), n(4), 2));
        return {estimate, [=] {
                    IMGFLT best;
                    IMGSHT which;
                    zkMultNCCMascara(std::move(*image), std::move(*stack), std::move(*mask), best, which, false);
                }};
    }
    if (op == "conv" || op == "convv") {
        const bool complex = text(op == "conv" ? 5 : 4) == "complex";
        const char mode = op == "conv" ? text(4)[0] : 'v';
        const uint64_t estimate = zkMemoriaConv(n(0), n(1), n(2), n(3), mode, complex);
        if (complex) {
            auto a = std::make_shared<IMGCPX>(randomComplex(n(0), n(1), 1, -1, 1));
            auto b = std::make_shared<IMGCPX>(randomComplex(n(2), n(3), 2, -1, 1));
            return {estimate, [=] { IMGCPX c = zkConv(std::move(*a), std::move(*b), mode); }};
        }
        auto a = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, -1, 1));
        auto b = std::make_shared<IMGFLT>(randomFloat(n(2), n(3), 2, -1, 1));
        return {estimate, [=] { IMGFLT c = zkConv(std::move(*a), std::move(*b), mode); }};
    }
    if (op == "convauto") {
        const char mode = text(4)[0];
        auto a = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, -1, 1));
        auto b = std::make_shared<IMGFLT>(randomFloat(n(2), n(3), 2, -1, 1));
        return {zkMemoriaConvAuto(n(0), n(1), n(2), n(3), mode, false),
                [=] { IMGFLT c = zkConvAuto(std::move(*a), std::move(*b), mode); }};
    }
    if (op == "multconv") {
        const char mode = text(5)[0];
        auto a = std::make_shared<IMGCPX>(randomComplex(n(0), n(1), 1, -1, 1));
        auto k = std::make_shared<I3DCPX>(randomComplexStack(n(2), n(3), n(4), 2, -1, 1));
        return {zkMemoriaMultConv(n(0), n(1), n(2), n(3), n(4), mode), [=] {
                    I3DCPX results;
                    zkMultConv(*a, *k, results, mode);
                }};
    }
    if (op == "spomf") {
        const char mode = text(4)[0];
        auto a = std::make_shared<IMGCPX>(randomComplex(n(0), n(1), 1, -1, 1));
        auto b = std::make_shared<IMGCPX>(randomComplex(n(2), n(3), 2, -1, 1));
        return {zkMemoriaSpomf(n(0), n(1), n(2), n(3), mode),
                [=] { IMGCPX c = zkSpomf(std::move(*a), std::move(*b), mode); }};
    }
    if (op == "houcir") {
        // rows cols rmin rmax step density-in-thousandths
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto mask = std::make_shared<IMGBIN>(maskOfDensity(n(0), n(1), std::atoi(argv[first + 5]) / 1000.0, 3));
        const int64_t edges = setPixels(*mask);
        const int rmin = n(2), rmax = n(3), step = n(4);
        return {zkMemoriaHouCir(n(0), n(1), rmin, rmax, step, edges), [=] {
                    I3DFLT votes;
                    zkHouCir(std::move(*image), std::move(*mask), votes, 3, rmin, rmax, step, 1);
                }};
    }
    if (op == "gradient" || op == "canny" || op == "gauss" || op == "gaussf" || op == "pyrdown" ||
        op == "piramide") {
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        if (op == "gradient")
            return {zkMemoriaGradiente(n(0), n(1)), [=] { IMGCPX g = zkGradiente(std::move(*image), 3); }};
        if (op == "canny")
            return {zkMemoriaCanny(n(0), n(1)), [=] { IMGBIN e = zkCanny(std::move(*image), 50, 150, 3); }};
        if (op == "gauss")
            return {zkMemoriaConvGauss(n(0), n(1), 3.0, false),
                    [=] { IMGGRY s = zkConvGauss(std::move(*image), 3.0); }};
        if (op == "gaussf") {
            auto values = std::make_shared<IMGFLT>(randomFloat(n(0), n(1), 1, 0, 1));
            return {zkMemoriaConvGauss(n(0), n(1), 3.0, true),
                    [=] { IMGFLT s = zkConvGauss(std::move(*values), 3.0); }};
        }
        if (op == "pyrdown")
            return {zkMemoriaPyrdown(n(0), n(1), false), [=] { IMGGRY h = pyrdown(std::move(*image)); }};
        return {zkMemoriaPiramide(n(0), n(1), false), [=] {
                    IMGGRY layout;
                    std::vector<BOX> boxes;
                    piramide(std::move(*image), layout, boxes);
                }};
    }
    if (op == "match") {
        auto image = std::make_shared<IMGGRY>(randomGrey(n(0), n(1), 1));
        auto templ = std::make_shared<IMGGRY>(randomGrey(n(2), n(3), 2));
        return {zkMemoriaMatchTemplate(n(0), n(1), n(2), n(3), false),
                [=] { IMGFLT s = zkMatchTemplate(std::move(*image), std::move(*templ), 5); }};
    }
    if (op == "read") {
        // FILE TARGET; the warm-up reads the same file.
        const std::string name = argv[first];
        const char target = argv[first + 1][0];
        CABECALHO header;
        const uint64_t estimate = zkLeCabecalho(name, header) ? zkMemoriaLe(header, target) : 0;
        return {estimate, [=] {
                    if (target == 'g') { IMGGRY i; zkLe(i, name); }
                    if (target == 'c') { IMGCOR i; zkLe(i, name); }
                    if (target == 'b') { IMGBIN i; zkLe(i, name); }
                    if (target == 'f') { IMGFLT i; zkLe(i, name); }
                    if (target == 'v') { IMGFLT i; zkLeValores(i, name); }
                    if (target == '0' || target == '1') {
                        IplImage* i = zkLe(name, target - '0');
                        cvReleaseImage(&i);
                    }
                }};
    }
    std::fprintf(stderr, "memory_probe: unknown operation %s\n", op.c_str());
    std::exit(2);
}

int& refusals() {
    static int count = 0;
    return count;
}

// A read under a limit, for files whose decoding the limit must prevent:
// no warm-up (it would decode them), and "refused R peak P" with R 1 when
// the read was refused as needing more memory than the limit.
int refusedRead(uint64_t limit, const std::string& name, char target) {
    setErroHandler([](const std::string& message, const std::string&) {
        if (message.find(": memoria insuficiente: ") != std::string::npos) refusals() += 1;
    });
    zkDefineLimiteMemoria(limit);
    memtest::PeakSampler sampler;
    sampler.start();
    sampling.store(&sampler);
    if (target == 'c') {
        IMGCOR image;
        zkLe(image, name);
    } else if (target == 'v') {
        IMGFLT image;
        zkLeValores(image, name);
    } else {
        IMGGRY image;
        zkLe(image, name);
    }
    sampling.store(nullptr);
    const uint64_t peak = sampler.stop();
    std::printf("refused %d peak %llu\n", refusals(), static_cast<unsigned long long>(peak));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: memory_probe THREADS OPERATION SIZES...\n"
                             "       memory_probe 1 refuse LIMIT FILE g|c|v\n");
        return 2;
    }
    cv::setNumThreads(std::atoi(argv[1]));
    const std::string op = argv[2];
    if (op == "refuse" && argc >= 6) return refusedRead(std::strtoull(argv[3], nullptr, 10), argv[4], argv[5][0]);
    if (op != "read") makeProbe(op, argv, argc, 3, true).run();
    Probe probe = makeProbe(op, argv, argc, 3, false);
    if (op == "read") probe.run();
    // Give back what the inputs' making and the warm-up left free, so the
    // call's own allocations show in the resident size.
    malloc_trim(0);
    memtest::PeakSampler sampler;
    sampler.start();
    sampling.store(&sampler);
    probe.run();
    sampling.store(nullptr);
    const uint64_t peak = sampler.stop();
    std::printf("estimate %llu peak %llu\n", static_cast<unsigned long long>(probe.estimate),
                static_cast<unsigned long long>(peak));
    return 0;
}
