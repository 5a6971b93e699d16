// Bookkeeping of what is alive: every array object, every tvCalloc block,
// and the call scopes that record what a module call created.
#ifndef TARVEK_RUNTIME_TV_REGISTRY_H
#define TARVEK_RUNTIME_TV_REGISTRY_H

#include <algorithm>
#include <cstddef>

#include "array.h"

namespace tv {

// Array lifetime: enter when made, leave just before it is deleted.
// Throws std::bad_alloc (and records nothing) when out of memory.
void enterArray(Array *a);
// Takes an array out of the log of the open scopes (it is in it).
void unrecord(Array *a);
// A stored array belongs to its container, no longer to a scope.
inline void forgetFromScope(Array *a)
{
    if (a->logSlot != 0)
        unrecord(a);
}
inline void leaveArray(Array *a) { forgetFromScope(a); }
inline bool isLive(const tvArray_tag *a) { return isLiveRecord(a); }
// Whether the array is in the list (which may be null when count is 0).
inline bool isAmong(const tvArray_tag *a, const tvArray_tag *const *list, size_t count)
{
    return list && std::find(list, list + count, a) != list + count;
}
size_t liveArrayCount();

void *allocateBlock(size_t count, size_t size);
void freeBlock(void *block);
size_t liveBlockCount();

void endScope(int scope, const tvArray *kept, size_t keptCount);

}  // namespace tv

#endif
