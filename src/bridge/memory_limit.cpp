// The process-wide memory limit and the one report of a refusal.
#include <opencv2/core/core_c.h>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <string>

#include "bridge/block_store.h"
#include "bridge/machine_memory.h"
#include "bridge/memory_budget.h"
#include "ocelo/memory.h"
#include "vimbra/erro.h"

namespace {

// 0: the default is in force.
std::atomic<uint64_t> set_limit{0};

// The need rounded up and the limit down, so that a refusal never shows a
// need at or below its limit; tenths of a MiB below 10 MiB.
std::string mebibytes(uint64_t bytes, bool up) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    char text[32];
    if (bytes < 10 * kMiB) {
        const uint64_t tenths = up ? (bytes * 10 + kMiB - 1) / kMiB : bytes * 10 / kMiB;
        std::snprintf(text, sizeof text, "%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10));
    } else {
        const uint64_t whole = up ? bytes / kMiB + (bytes % kMiB != 0) : bytes / kMiB;
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(whole));
    }
    return text;
}

}  // namespace

uint64_t zkLimiteMemoriaPadrao() {
    static const uint64_t default_limit = [] {
        uint64_t usable = ocelo::physicalMemory();
        const uint64_t group = ocelo::cgroupMemoryLimit("");
        if (group > 0 && (usable == 0 || group < usable)) usable = group;
        // Without either figure, a limit that refuses only the absurd.
        return usable > 0 ? usable / 4 : uint64_t{1} << 40;
    }();
    return default_limit;
}

void zkDefineLimiteMemoria(uint64_t bytes) {
    set_limit.store(bytes, std::memory_order_relaxed);
    ocelo::trimStore(ocelo::storeBound());
}

uint64_t zkLimiteMemoria() {
    const uint64_t limit = set_limit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : zkLimiteMemoriaPadrao();
}

bool zkCabeNaMemoria(const std::string& operation, uint64_t bytes) { return ocelo::withinBudget(operation.c_str(), bytes); }

uint64_t zkMemoriaRetida() { return ocelo::storeKeptBytes(); }

uint64_t zkLimiteMemoriaRetida() { return ocelo::storeBound(); }

void zkLiberaMemoriaRetida() { ocelo::trimStore(0); }

void zkRetemMemoria(bool keep) { ocelo::keepBlocks(keep); }

namespace ocelo {

bool withinBudget(const char* operation, uint64_t bytes, const std::string& what) {
    const uint64_t limit = zkLimiteMemoria();
    if (bytes <= limit) {
        // What is kept makes room for the work, so that whether it fits
        // never depends on what earlier calls left.
        if (storeKeptBytes() > limit - bytes) trimStore(limit - bytes);
        return true;
    }
    erro(std::string("Erro ") + operation + ": memoria insuficiente: precisa de " + mebibytes(bytes, true) +
             " MiB, limite " + mebibytes(limit, false) + " MiB" + (what.empty() ? "" : ": " + what),
         "");
    return false;
}

uint64_t transformBufferBytes(long long rows, long long cols, uint64_t element) {
    if (rows <= 0 || cols <= 0 || rows > INT_MAX || cols > INT_MAX) return rows > 0 && cols > 0 ? kSaturated : 0;
    // Sizes past OpenCV's table have no transform size: nothing that large fits.
    const int m = cvGetOptimalDFTSize(static_cast<int>(rows));
    const int n = cvGetOptimalDFTSize(static_cast<int>(cols));
    if (m <= 0 || n <= 0) return kSaturated;
    return times({side(m), side(n), element});
}

uint64_t transformScratchBytes(long long rows, long long cols) {
    if (rows <= 0 || cols <= 0 || rows > INT_MAX || cols > INT_MAX) return 0;
    const long long m = cvGetOptimalDFTSize(static_cast<int>(rows));
    const long long n = cvGetOptimalDFTSize(static_cast<int>(cols));
    // The sizes below which the transform stays one call (transform.cpp).
    if (m < 64 || n < 64 || m * n < 256 * 256) return 0;
    // 16 complex columns of the longer side gathered, and about as much
    // again in OpenCV's 1-D transform of them, measured at 192 bytes per
    // element of the side.
    return times({side(std::max(1, cv::getNumThreads())), side(std::max(m, n)), 192});
}

}  // namespace ocelo
