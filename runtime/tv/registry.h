// Bookkeeping of what is alive: every array object, every tvCalloc block,
// and the call scopes that record what a module call created.
#ifndef TARVEK_RUNTIME_TV_REGISTRY_H
#define TARVEK_RUNTIME_TV_REGISTRY_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "array.h"

namespace tv {

// Every array made inside an open scope is entered in one log, the
// innermost scope's arrays last, so that a scope is the stretch of the log
// from its start on.  An array knows its place there (Array::logSlot), so
// leaving the log costs a store, and a module call's scope costs no
// allocation once the first calls have grown the log.
struct Scope {
    int id = 0;
    size_t start = 0;  // its first place in the log
    size_t blocks = 0; // tvCalloc blocks it recorded and that are not freed yet
};

struct Scopes {
    // The log is the first `logged` entries, null where an array left an
    // outer scope; the rest is room, so that entering checks one count.
    std::vector<Array *> log;
    size_t logged = 0;
    std::vector<Scope> list; // the first `depth` are open, innermost last; the rest wait for reuse
    size_t depth = 0;
    int nextScope = 1;
};

// Never destroyed: modules and the host may release arrays while the
// process shuts down, after static destructors have run.
template <typename T>
union Immortal {
    T value;
    constexpr Immortal() : value() {}
    ~Immortal() {}
};

// Set up before the library runs any code, and at a fixed address, so
// that nothing is loaded to find it on every array a call makes.
inline constinit Immortal<Scopes> theScopes;

// Out of line, so that entering an array, which nearly every module call
// does, stays short and only calls out when the log is full.
void growLog();

// Array lifetime: enter when made, leave just before it is deleted.
// Throws std::bad_alloc (and records nothing) when out of memory.
inline void enterArray(Array *a)
{
    Scopes &r = theScopes.value;
    if (r.depth == 0)
        return;
    if (r.logged == r.log.size())
        growLog();
    r.log[r.logged++] = a;
    a->logSlot = r.logged;
}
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
