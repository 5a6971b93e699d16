// Storage for the many small pieces an array is made of (dimension and
// element lists too long to live in its record, the part that sparse
// arrays, structs and cells have and its lists, registry entries).  The
// process heap is slow here and every module call makes and drops several
// of them, so freed pieces are kept on per-size free lists and handed out
// again.
// Like the registry, libtv is used from one thread at a time.
#ifndef TARVEK_RUNTIME_TV_SMALL_POOL_H
#define TARVEK_RUNTIME_TV_SMALL_POOL_H

#include <cstddef>
#include <cstdint>
#include <new>

namespace tv {

// Pieces up to this many bytes are pooled; larger ones go to the heap, or
// to the few large blocks kept for reuse (kept_blocks.h).
inline constexpr size_t kPooledBytes = 512;

void *poolAllocate(size_t bytes);
void poolFree(void *piece, size_t bytes);

// An allocator for standard containers that draws from the pool.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(poolAllocate(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) noexcept { poolFree(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PoolAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace tv

#endif
