// An allocator for storage that is written whole right after it is made.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vimbra {

/// Blocks of at least this many bytes are aligned to, and where the system
/// allows it backed by, 2 MiB pages: touching fresh memory page by page
/// costs several times as much as writing it.
constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// A block of `bytes` (more than 0) for storage that is written whole right
/// after: blocks of kLargeBlockBytes or more are aligned to kLargePageBytes
/// and the kernel is advised to back them with large pages; smaller ones
/// come from the ordinary allocator, aligned to `alignment`. Throws
/// std::bad_alloc when there is no such memory. Release it with
/// releaseBlock and the same size and alignment.
inline void* allocateBlock(std::size_t bytes, std::size_t alignment) {
    if (bytes < kLargeBlockBytes) {
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(bytes);
        return ::operator new(bytes, std::align_val_t{alignment});
    }
    void* block = ::operator new(bytes, std::align_val_t{kLargePageBytes});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
    return block;
}

inline void releaseBlock(void* block, std::size_t bytes, std::size_t alignment) noexcept {
    if (bytes < kLargeBlockBytes) {
        if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            ::operator delete(block);
        } else {
            ::operator delete(block, std::align_val_t{alignment});
        }
        return;
    }
    ::operator delete(block, std::align_val_t{kLargePageBytes});
}

/// Leaves elements of trivial types uninitialised when a vector grows, for
/// storage that is written whole right after; large blocks go on large pages.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateBlock(n * sizeof(T), alignof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept { releaseBlock(p, n * sizeof(T), alignof(T)); }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace vimbra
