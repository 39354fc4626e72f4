// The peak resident memory of a stretch of the process's own work, read from
// /proc/self/statm: by a thread, as fast as it can, while the work runs, and
// by the work itself through note() wherever memory is about to be released
// (the resident size falls only there, so a reading just before each
// release catches every peak, however short, on however busy a machine).
// The kernel's own high-water mark (VmHWM, ru_maxrss) is not used: some
// kernels leave it behind when memory is unmapped.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace memtest {

class PeakSampler {
public:
    PeakSampler() : fd_(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)), page_(sysconf(_SC_PAGESIZE)) {}
    ~PeakSampler() {
        stop();
        if (fd_ >= 0) ::close(fd_);
    }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    /// The resident size now, in bytes (0 if it cannot be read).
    uint64_t resident() const {
        char text[128];
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0) return 0;
        text[n] = '\0';
        // "size resident shared ...", in pages.
        char* after_size = nullptr;
        std::strtoull(text, &after_size, 10);
        return std::strtoull(after_size, nullptr, 10) * static_cast<uint64_t>(page_);
    }

    /// Takes the resident size now as the baseline and starts sampling.
    void start() {
        baseline_ = resident();
        peak_.store(baseline_);
        running_.store(true);
        thread_ = std::thread([this] {
            while (running_.load(std::memory_order_relaxed)) note(resident());
        });
    }

    /// Stops sampling; the highest resident size seen less the baseline.
    uint64_t stop() {
        if (!thread_.joinable()) return peak_.load() - baseline_;
        note(resident());
        running_.store(false);
        thread_.join();
        return peak_.load() - baseline_;
    }

    /// The resident size when sampling started, in bytes.
    uint64_t baseline() const { return baseline_; }

    /// Takes a reading now (from any thread).
    void noteNow() { note(resident()); }

private:
    void note(uint64_t value) {
        uint64_t seen = peak_.load(std::memory_order_relaxed);
        while (value > seen && !peak_.compare_exchange_weak(seen, value)) {
        }
    }

    int fd_;
    long page_;
    uint64_t baseline_ = 0;
    std::atomic<uint64_t> peak_{0};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace memtest
