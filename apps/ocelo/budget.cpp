#include "budget.h"

#include <malloc.h>

#include <cstdio>
#include <utility>

#include "ocelo.h"

namespace cli {

void giveFreedImagesBack() {
    // glibc raises its threshold for mapping a block of its own as large
    // blocks are freed, then serves them from the arena of the thread that
    // asks, which keeps what is freed there: inputs worked on one after the
    // other on different threads would hold their images' memory on top of
    // each other. A fixed threshold maps every block of 1 MiB or more (an
    // image, a transform buffer) for itself and unmaps it when it is freed.
    // The library's own work blocks, which it would keep between calls
    // outside the plans, go back likewise (a run of scenes of one prepared
    // size keeps them again, counted: prepared_templates.h).
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    zkRetemMemoria(false);
}

void applyMemoryOption(const Args& args) {
    if (!args.has("--max-memory")) return;
    const uint64_t mebibytes = static_cast<uint64_t>(args.integer("--max-memory", 0, 1, kMostMemoryMiB));
    zkDefineLimiteMemoria(mebibytes << 20);
}

std::string mebibytes(uint64_t bytes, bool up) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    char text[32];
    if (bytes < 10 * kMiB) {
        const uint64_t tenths = up ? (bytes * 10 + kMiB - 1) / kMiB : bytes * 10 / kMiB;
        std::snprintf(text, sizeof text, "%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10));
    } else {
        const uint64_t whole = bytes / kMiB + (up && bytes % kMiB != 0 ? 1 : 0);
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(whole));
    }
    return text;
}

std::string refusalOf(const MemoryNeed& need, uint64_t total, uint64_t limit) {
    // The need rounded up and the limit down, so that a refusal never shows
    // a need at or below its limit.
    return need.what + " would need " + mebibytes(total, true) + " MiB to " + need.doing +
           ", more than the memory limit of " + mebibytes(limit, false) + " MiB (--max-memory)" +
           (need.hint.empty() ? "" : ": " + need.hint);
}

Reservation::~Reservation() { release(); }

Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

Reservation& Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

uint64_t Reservation::plannedBytes() const { return bytes_ + (budget_ ? budget_->kept_for_run_ : 0); }

void Reservation::shrinkTo(uint64_t bytes) {
    if (!budget_ || bytes >= bytes_) return;
    budget_->giveBack(bytes_ - bytes);
    bytes_ = bytes;
}

void Reservation::release() {
    if (budget_) budget_->giveBack(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

MemoryBudget::MemoryBudget() : limit_(zkLimiteMemoria()) {}

void MemoryBudget::keepForRun(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_for_run_ = kept_for_run_ + bytes < kept_for_run_ ? ~uint64_t{0} : kept_for_run_ + bytes;
}

void MemoryBudget::requireFits(const MemoryNeed& need, const std::string& prefix) const {
    if (!need.planned) return;
    const uint64_t total = need.bytes + kept_for_run_ < need.bytes ? ~uint64_t{0} : need.bytes + kept_for_run_;
    if (total > limit_) throw Failure(prefix + refusalOf(need, total, limit_));
}

Reservation MemoryBudget::reserve(const MemoryNeed& need, const std::string& prefix) {
    requireFits(need, prefix);
    if (!need.planned) return Reservation(this, 0);
    // The need fits the limit beside what the run keeps, so it is taken as
    // soon as the other inputs' work has given back enough: at the latest
    // when none holds anything.
    const uint64_t room = limit_ - kept_for_run_;
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return in_use_ <= room - need.bytes; });
    in_use_ += need.bytes;
    return Reservation(this, need.bytes);
}

void MemoryBudget::giveBack(uint64_t bytes) {
    if (bytes == 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        in_use_ -= bytes;
    }
    freed_.notify_all();
}

}  // namespace cli
