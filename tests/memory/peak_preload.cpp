// The peak resident memory of a whole program run by a test, measured from
// inside it: this library is loaded into the program with LD_PRELOAD and
// runs peak_sampler.h's sampler from the program's start to its end, every
// release of 64 KiB or more taking a reading first (free and munmap are
// interposed, as in the memory probe). At the program's end it writes
//     "peak P start S"
// in bytes to the file that PEAK_SAMPLER_OUTPUT names: the highest resident
// size seen, and the resident size when sampling began. The variable is
// removed at the start, so that the programs this one starts measure
// nothing.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "peak_sampler.h"

namespace {

std::atomic<memtest::PeakSampler*> sampling{nullptr};
std::string* output = nullptr;
pid_t sampled_process = 0;

void noteBeforeRelease(size_t bytes) {
    if (bytes < (size_t{64} << 10)) return;
    if (memtest::PeakSampler* sampler = sampling.load(std::memory_order_relaxed)) sampler->noteNow();
}

__attribute__((constructor)) void startSampling() {
    const char* name = std::getenv("PEAK_SAMPLER_OUTPUT");
    if (!name || !*name) return;
    output = new std::string(name);
    ::unsetenv("PEAK_SAMPLER_OUTPUT");
    sampled_process = ::getpid();
    auto* sampler = new memtest::PeakSampler;
    sampler->start();
    sampling.store(sampler);
}

__attribute__((destructor)) void stopSampling() {
    memtest::PeakSampler* sampler = sampling.exchange(nullptr);
    if (!sampler || ::getpid() != sampled_process) return;
    const unsigned long long growth = sampler->stop();
    const unsigned long long start = sampler->baseline();
    if (std::FILE* file = std::fopen(output->c_str(), "w")) {
        std::fprintf(file, "peak %llu start %llu\n", growth + start, start);
        std::fclose(file);
    }
    delete sampler;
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
