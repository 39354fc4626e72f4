// Large work blocks kept between calls: the transform buffers and score
// tables of the frequency-domain operations and cross-correlations. A block
// that the system hands out fresh is faulted in page by page at its first
// touch, often at a cost above that of the work done in it; the C library
// gives large blocks back to the system at release, so every call would pay
// that again. The store keeps what its callers give back, up to a bound,
// and hands it out again by size.
//
// Blocks of vimbra::kLargeBlockBytes or more lie on 2 MiB pages, as the
// image classes' own blocks (vimbra/default_init.h). What the store keeps
// counts against the memory limit: an operation whose estimate does not fit
// beside it has the store give back what it must first (memory_limit.cpp).
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ocelo {

/// Requests below this many bytes go to the ordinary allocator and are
/// never kept: its own free lists keep such blocks warm.
constexpr size_t kSmallestKeptBlock = size_t{64} << 10;

/// Every block's alignment: a cache line, as OpenCV aligns its own.
constexpr size_t kBlockAlignment = 64;

/// The most bytes the store keeps: the smaller of an eighth of the memory
/// limit in force and 1 GiB.
uint64_t storeBound();

/// The bytes the store keeps now (blocks handed out are not counted).
uint64_t storeKeptBytes();

/// Gives back what the store keeps, oldest first, until it keeps at most
/// `bytes`.
void trimStore(uint64_t bytes);

/// Whether blocks given back are kept (the default) or released at once;
/// false also releases what is kept.
void keepBlocks(bool keep);

/// The owner of a block from the store, never shared: the block goes back
/// to the store when its owner ends (or is reset or assigned over). Empty
/// when made without a size, or with 0 bytes.
class StoreBlock {
public:
    StoreBlock() noexcept = default;
    /// A block of at least `bytes` bytes, aligned to kBlockAlignment. Its
    /// contents are whatever its last owner left. Throws std::bad_alloc.
    explicit StoreBlock(size_t bytes);
    ~StoreBlock() { reset(); }
    StoreBlock(StoreBlock&& other) noexcept { swap(other); }
    StoreBlock& operator=(StoreBlock&& other) noexcept {
        StoreBlock(std::move(other)).swap(*this);
        return *this;
    }
    StoreBlock(const StoreBlock&) = delete;
    StoreBlock& operator=(const StoreBlock&) = delete;

    void* data() const noexcept { return data_; }
    /// The block's size, at least what was asked for.
    size_t bytes() const noexcept { return bytes_; }
    /// True when the block came fresh from the system, never touched: its
    /// pages are faulted in at their first touch.
    bool fresh() const noexcept { return fresh_; }

    /// Gives the block back; the owner is then empty.
    void reset() noexcept;

private:
    void swap(StoreBlock& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        std::swap(fresh_, other.fresh_);
    }

    void* data_ = nullptr;
    size_t bytes_ = 0;
    bool fresh_ = false;
};

/// `count` elements of a trivial type in a block from the store, for work
/// tables that are written before they are read (or filled at the start).
template <class T>
class StoreArray {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "store arrays hold plain values");
    static_assert(alignof(T) <= kBlockAlignment, "store blocks are aligned to a cache line");

public:
    StoreArray() noexcept = default;
    /// Uninitialised elements.
    explicit StoreArray(size_t count) : block_(count * sizeof(T)), count_(count) {}
    /// Every element `value`.
    StoreArray(size_t count, const T& value) : StoreArray(count) {
        for (size_t k = 0; k < count; ++k) data()[k] = value;
    }

    T* data() noexcept { return static_cast<T*>(block_.data()); }
    const T* data() const noexcept { return static_cast<const T*>(block_.data()); }
    size_t size() const noexcept { return count_; }
    T& operator[](size_t k) noexcept { return data()[k]; }
    const T& operator[](size_t k) const noexcept { return data()[k]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count_; }

private:
    StoreBlock block_;
    size_t count_ = 0;
};

}  // namespace ocelo
