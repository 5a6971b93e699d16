#include "kept_blocks.h"

#include <cstdint>
#include <new>

#include "outside_blocks.h"

namespace tv {
namespace {

constexpr size_t kKeptCount = 4;
// Room for a few big arrays; less in a 32-bit host, whose address space
// is short.
constexpr size_t kKeptBytes = sizeof(void *) == 8 ? size_t(256) << 20 : size_t(128) << 20;

struct KeptBlock {
    void *block;
    size_t bytes;
};

// Oldest first.  Plain static storage: blocks are still freed while the
// process shuts down, and a kept block left at exit is the system's to
// reclaim.
KeptBlock kept[kKeptCount];
size_t keptCount = 0;
size_t keptBytes = 0;

void dropOldest()
{
    ::operator delete(kept[0].block);
    keptBytes -= kept[0].bytes;
    for (size_t k = 1; k < keptCount; ++k)
        kept[k - 1] = kept[k];
    --keptCount;
}

void *takeKept(size_t bytes)
{
    for (size_t k = keptCount; k-- > 0;) {
        if (kept[k].bytes != bytes)
            continue;
        void *block = kept[k].block;
        keptBytes -= bytes;
        for (size_t j = k + 1; j < keptCount; ++j)
            kept[j - 1] = kept[j];
        --keptCount;
        return block;
    }
    return nullptr;
}

} // namespace

void *allocateLargeBlock(size_t bytes)
{
    if (void *block = allocateOutsideBlock(bytes))
        return block;
    if (void *block = takeKept(bytes))
        return block;
    if (void *block = ::operator new(bytes, std::nothrow))
        return block;
    while (keptCount)
        dropOldest();
    return ::operator new(bytes);
}

void freeLargeBlock(void *block, size_t bytes)
{
    if (releaseOutsideBlock(block))
        return;
    if (bytes < kKeptMinBytes || bytes > kKeptBytes) {
        ::operator delete(block);
        return;
    }
    while (keptCount == kKeptCount || keptBytes + bytes > kKeptBytes)
        dropOldest();
    kept[keptCount++] = {block, bytes};
    keptBytes += bytes;
}

} // namespace tv
