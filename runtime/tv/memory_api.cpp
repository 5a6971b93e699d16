// Release, copies, memory blocks, live counts and call scopes of the C
// interface; a module call's scope begins and ends in registry.cpp, beside
// the work it does.
#include "array.h"
#include "creation_failure.h"
#include "outside_blocks.h"
#include "registry.h"
#include "runtime/tv/tvhost.h"

extern "C" {

void *tvCalloc(size_t count, size_t size) { return tv::allocateBlock(count, size); }

void tvFree(void *block)
{
    if (block)
        tv::freeBlock(block);
}

void tvSetLargeBlockSource(size_t minBytes, tvBlockAllocate allocate, tvBlockRelease release)
{
    tv::setLargeBlockSource(minBytes, allocate, release);
}

void tvDestroyArray(tvArray a)
{
    // Only live arrays: destroying one twice must not corrupt the heap.
    if (tv::isLive(a))
        tv::destroy(tv::cast(a));
}

tvArray tvDuplicateArray(const tvArray_tag *a)
{
    if (!a)
        return nullptr;
    tvArray copy = tv::duplicate(*tv::cast(a));
    return tv::reported(copy);
}

bool tvIsLiveArray(const tvArray_tag *a) { return tv::isLive(a); }
bool tvIsStoredArray(const tvArray_tag *a) { return tv::isLive(a) && tv::cast(a)->container; }

size_t tvLiveArrayCount(void) { return tv::liveArrayCount(); }
size_t tvLiveBlockCount(void) { return tv::liveBlockCount(); }

void tvScopeEnd(int scope, const tvArray *kept, size_t keptCount)
{
    tv::endScope(scope, kept, keptCount);
}

void tvScopeForget(tvArray a)
{
    if (tv::isLive(a))
        tv::forgetFromScope(tv::cast(a));
}

} // extern "C"
