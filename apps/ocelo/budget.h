// The command's memory budget: the library's limit (--max-memory), and the
// share of it that each input's work takes. Every input is planned before
// anything of it is read (plans.h): what its whole work will hold at its
// peak. One that would need more than the limit is refused at once; those
// worked on side by side each reserve their need before they read and give
// it back when their work ends, an input waiting while the others hold what
// it needs. An input holds one reservation, taken whole, so none can wait
// for another's while holding its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "args.h"

namespace cli {

/// The largest --max-memory, in MiB.
constexpr int kMostMemoryMiB = 1 << 30;

/// Makes the memory of a freed image go back to the system at once, so that
/// what an input's work gives back to the budget is free for the next one,
/// whichever thread held it. Call once, at the start.
void giveFreedImagesBack();

/// Sets the library's memory limit (zkDefineLimiteMemoria) to --max-memory
/// MiB when the option is given (1 ... kMostMemoryMiB, else UsageError);
/// without it the library's default stays in force.
void applyMemoryOption(const Args& args);

/// A number of bytes in MiB as the library writes them: the whole MiB
/// rounded up (`up`) or down, with one decimal below 10 MiB.
std::string mebibytes(uint64_t bytes, bool up);

/// What one input's work is planned to hold at its peak.
struct MemoryNeed {
    bool planned = false;  // false: its header could not be read (the readers will tell why)
    uint64_t bytes = 0;    // beyond what the run keeps for all its inputs
    std::string what;      // what was planned: "the image (30000 x 30000 png)"
    std::string doing;     // "read and score"
    std::string hint;      // how the need could be made smaller, or ""
};

/// The refusal of a need of `total` bytes (the input's own and the run's)
/// past `limit`: "WHAT would need N MiB to DOING, more than the memory limit
/// of L MiB (--max-memory)", then ": HINT" when there is one.
std::string refusalOf(const MemoryNeed& need, uint64_t total, uint64_t limit);

class MemoryBudget;

/// One input's share of the limit, given back when it is destroyed.
class Reservation {
public:
    Reservation() = default;
    ~Reservation();
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    /// What the input's work is planned to hold at its peak, the run's
    /// shared images included, in bytes.
    uint64_t plannedBytes() const;

    /// Gives back what a later, closer plan of the same work no longer
    /// needs (a need above the share held is ignored).
    void shrinkTo(uint64_t bytes);

private:
    friend class MemoryBudget;
    Reservation(MemoryBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    void release();

    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
};

/// The limit that a run's inputs share. Thread-safe; outlives the
/// reservations it hands out.
class MemoryBudget {
public:
    /// A budget of the library's limit in force.
    MemoryBudget();

    uint64_t limit() const { return limit_; }

    /// Keeps `bytes` for the whole run (images that every input's work uses,
    /// such as the template): counted in every input's need. Call before any
    /// reservation.
    void keepForRun(uint64_t bytes);

    /// Refuses (Failure: `prefix`, then refusalOf) a need that alone passes
    /// the limit; otherwise waits until it fits beside the reservations held,
    /// and takes it. A need that was not planned takes nothing.
    Reservation reserve(const MemoryNeed& need, const std::string& prefix = "");

    /// Refuses, as reserve does, a need that passes the limit, without
    /// taking any share: for work done before any input's (the template's
    /// read).
    void requireFits(const MemoryNeed& need, const std::string& prefix = "") const;

private:
    friend class Reservation;
    void giveBack(uint64_t bytes);

    const uint64_t limit_;
    uint64_t kept_for_run_ = 0;
    uint64_t in_use_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

}  // namespace cli
