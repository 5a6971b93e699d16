/*
 * Serves small requests from per-class lists of returned pieces, last returned first, and asks
 * operator new only when a list is empty.
 */
#include "small_pool.h"

#include <cstdint>

#include "kept_blocks.h"

namespace tv {
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kPooledBytes / kGranule;

struct FreePiece {
    FreePiece *next;
};

// Never destroyed, for the same reason as the registry: pieces are still
// returned while the process shuts down.
FreePiece **freeLists()
{
    static FreePiece **lists = new FreePiece *[kClasses]();
    return lists;
}

// 17 bytes give class 1 and 512 give 31; zero would wrap around, so callers divert it first.
size_t sizeClass(size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }

} // namespace

void *poolAllocate(size_t bytes)
{
    if (bytes == 0 || bytes > kPooledBytes)
        return allocateLargeBlock(bytes == 0 ? 1 : bytes);
    FreePiece *&head = freeLists()[sizeClass(bytes)];
    if (FreePiece *piece = head) {
        head = piece->next;
        return piece;
    }
    // The full class size, 32 bytes for 17, lets the piece serve any later request of its class.
    return ::operator new((sizeClass(bytes) + 1) * kGranule);
}

void poolFree(void *piece, size_t bytes)
{
    if (!piece)
        return;
    if (bytes == 0 || bytes > kPooledBytes) {
        freeLargeBlock(piece, bytes);
        return;
    }
    // A size from a higher class than at allocation would later hand out too short a piece.
    FreePiece *&head = freeLists()[sizeClass(bytes)];
    auto *freed = static_cast<FreePiece *>(piece);
    freed->next = head;
    head = freed;
}

} // namespace tv
