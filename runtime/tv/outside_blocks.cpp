#include "outside_blocks.h"

#include <unordered_map>

namespace tv {
namespace {

struct Source {
    size_t minBytes = 0;
    tvBlockAllocate allocate = nullptr;
    tvBlockRelease release = nullptr;
};

Source source;

// Never destroyed: blocks are still released while the process shuts
// down.  Made on first use, so that a process with no such block pays one
// test of a null pointer per large block it frees.
std::unordered_map<void *, tvBlockRelease> *entered = nullptr;

} // namespace

void setLargeBlockSource(size_t minBytes, tvBlockAllocate allocate, tvBlockRelease release)
{
    source = {minBytes, allocate, allocate ? release : nullptr};
}

void enterOutsideBlock(void *block, tvBlockRelease release)
{
    if (!entered)
        entered = new std::unordered_map<void *, tvBlockRelease>;
    entered->emplace(block, release);
}

void *allocateOutsideBlock(size_t bytes)
{
    if (!source.allocate || bytes < source.minBytes)
        return nullptr;
    void *block = source.allocate(bytes);
    if (!block)
        return nullptr;
    try {
        enterOutsideBlock(block, source.release);
    } catch (...) {
        source.release(block);
        throw;
    }
    return block;
}

bool releaseOutsideBlock(void *block)
{
    if (!entered)
        return false;
    auto it = entered->find(block);
    if (it == entered->end())
        return false;
    const tvBlockRelease release = it->second;
    entered->erase(it);
    release(block);
    return true;
}

} // namespace tv
