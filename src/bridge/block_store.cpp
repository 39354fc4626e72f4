#include "block_store.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "ocelo/memory.h"
#include "vimbra/default_init.h"

namespace ocelo {

namespace {

constexpr size_t kSmallPage = size_t{4} << 10;
constexpr uint64_t kMostKept = uint64_t{1} << 30;

// Sizes go up to whole pages (2 MiB ones for the large blocks, so that a
// block is wholly on large pages), and a kept block serves any request
// within an eighth below its size: the sizes of one operation on images a
// few pixels apart then share blocks, while a small request never holds
// much more than it needs.
size_t roundedSize(size_t bytes) {
    const size_t page = bytes >= vimbra::kLargeBlockBytes ? vimbra::kLargePageBytes : kSmallPage;
    return (bytes + page - 1) / page * page;
}

size_t largestServed(size_t rounded) { return rounded + rounded / 8; }

void* allocate(size_t bytes) { return vimbra::allocateBlock(bytes, kBlockAlignment); }
void release(void* block, size_t bytes) { vimbra::releaseBlock(block, bytes, kBlockAlignment); }

// A block and the size it was made with, which it is released with.
struct Block {
    void* data;
    size_t bytes;
};

void releaseAll(const std::vector<Block>& blocks) {
    for (const Block& block : blocks) release(block.data, block.bytes);
}

class BlockStore {
public:
    // The smallest kept block that serves `bytes`, or {null, 0}.
    Block take(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto fit = kept_.lower_bound(bytes);
        if (fit == kept_.end() || fit->first > largestServed(bytes)) return {nullptr, 0};
        const Block block{fit->second.data, fit->first};
        kept_bytes_.fetch_sub(fit->first, std::memory_order_relaxed);
        kept_.erase(fit);
        return block;
    }

    // Keeps the block unless the store is closed or it passes the bound
    // alone; blocks kept longest go first to make room for it.
    void give(void* block, size_t bytes) {
        const uint64_t bound = storeBound();
        std::vector<Block> freed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_ || !keeping_ || bytes > bound) {
                freed.push_back({block, bytes});
            } else {
                kept_.emplace(bytes, Kept{block, ++returns_});
                kept_bytes_.fetch_add(bytes, std::memory_order_relaxed);
                dropOldestUntil(bound, freed);
            }
        }
        releaseAll(freed);
    }

    // Released outside the lock: giving pages back to the system takes
    // longer than the other threads should wait for the store.
    void trim(uint64_t bytes) {
        std::vector<Block> freed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropOldestUntil(bytes, freed);
        }
        releaseAll(freed);
    }

    // At exit: everything kept goes, and what comes back later is released.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        trim(0);
    }

    void keep(bool keeping) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            keeping_ = keeping;
        }
        if (!keeping) trim(0);
    }

    uint64_t keptBytes() const { return kept_bytes_.load(std::memory_order_relaxed); }

private:
    struct Kept {
        void* data;
        uint64_t returned;  // the order of the returns
    };

    void dropOldestUntil(uint64_t bytes, std::vector<Block>& freed) {
        while (kept_bytes_.load(std::memory_order_relaxed) > bytes) {
            auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
                return a.second.returned < b.second.returned;
            });
            freed.push_back({oldest->second.data, oldest->first});
            kept_bytes_.fetch_sub(oldest->first, std::memory_order_relaxed);
            kept_.erase(oldest);
        }
    }

    std::mutex mutex_;
    std::multimap<size_t, Kept> kept_;  // by size, for the best fit
    std::atomic<uint64_t> kept_bytes_{0};
    uint64_t returns_ = 0;
    bool closed_ = false;
    bool keeping_ = true;
};

// Never destroyed, so that a block given back while the process ends finds
// it; what it keeps is released at exit by the closer below.
BlockStore& store() {
    static BlockStore* const the_store = new BlockStore;
    return *the_store;
}

struct CloseAtExit {
    ~CloseAtExit() { store().close(); }
} close_at_exit;

}  // namespace

uint64_t storeBound() { return std::min(zkLimiteMemoria() / 8, kMostKept); }

uint64_t storeKeptBytes() { return store().keptBytes(); }

void trimStore(uint64_t bytes) { store().trim(bytes); }

void keepBlocks(bool keep) { store().keep(keep); }

StoreBlock::StoreBlock(size_t bytes) {
    if (bytes == 0) return;
    if (bytes < kSmallestKeptBlock) {
        data_ = allocate(bytes);
        bytes_ = bytes;
        fresh_ = true;
        return;
    }
    const size_t rounded = roundedSize(bytes);
    const Block kept = store().take(rounded);
    if (kept.data) {
        data_ = kept.data;
        bytes_ = kept.bytes;
        return;
    }
    data_ = allocate(rounded);
    bytes_ = rounded;
    fresh_ = true;
}

void StoreBlock::reset() noexcept {
    if (!data_) return;
    if (bytes_ < kSmallestKeptBlock) {
        release(data_, bytes_);
    } else {
        store().give(data_, bytes_);
    }
    data_ = nullptr;
    bytes_ = 0;
    fresh_ = false;
}

}  // namespace ocelo
