#include "registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tv {
namespace {

// Scopes are kept for reuse once ended, so that a call's scope costs no
// allocation once the first calls have grown its lists.
struct Scope {
    int id = 0;
    std::vector<Array *> arrays; // each array knows its slot here
    std::unordered_set<void *> blocks;
};

struct Registry {
    std::unordered_map<void *, int, std::hash<void *>, std::equal_to<>, PoolAllocator<std::pair<void *const, int>>>
        blocks; // block -> recording scope, 0 for none
    std::vector<Scope> scopes;              // the first `depth` are open, innermost last
    size_t depth = 0;
    int nextScope = 1;
};

// Never destroyed: modules and the host may release arrays while the
// process shuts down, after static destructors have run.  Made when the
// library loads, before anything can be recorded.
Registry *const theRegistry = new Registry;

Registry &registry() { return *theRegistry; }

Scope *innermost()
{
    auto &r = registry();
    return r.depth ? &r.scopes[r.depth - 1] : nullptr;
}

Scope *findScope(int id)
{
    auto &r = registry();
    for (size_t i = r.depth; i-- > 0;)
        if (r.scopes[i].id == id)
            return &r.scopes[i];
    return nullptr;
}

void record(Array *a, Scope &s)
{
    s.arrays.push_back(a);
    a->scope = s.id;
    a->scopeSlot = s.arrays.size() - 1;
}

void unrecord(Array *a, Scope &s)
{
    Array *last = s.arrays.back();
    s.arrays[a->scopeSlot] = last;
    last->scopeSlot = a->scopeSlot;
    s.arrays.pop_back();
}

bool isKept(const Array *a, const tvArray *kept, size_t keptCount)
{
    return kept && std::find(kept, kept + keptCount, a) != kept + keptCount;
}

// Hands a kept array to the enclosing scope; without room to record it
// there it simply stays alive, unrecorded.
void passToParent(Array *a, Scope *parent)
{
    if (!parent)
        return;
    try {
        record(a, *parent);
    } catch (const std::bad_alloc &) {
    }
}

// `s` is already closed, so destroying its arrays cannot touch it.
void releaseScope(Scope &s, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    Scope *parent = innermost();
    for (Array *a : s.arrays) {
        a->scope = 0;
        if (isKept(a, kept, keptCount))
            passToParent(a, parent);
        else
            destroy(a);
    }
    s.arrays.clear();
    if (s.blocks.empty())
        return; // clearing even an empty set would wipe its whole bucket table
    for (void *b : s.blocks) {
        r.blocks.erase(b);
        std::free(b);
    }
    s.blocks.clear();
}

} // namespace

void enterArray(Array *a)
{
    if (Scope *s = innermost())
        record(a, *s);
}

void forgetFromScope(Array *a)
{
    if (a->scope == 0)
        return;
    if (Scope *s = findScope(a->scope))
        unrecord(a, *s);
    a->scope = 0;
}

void leaveArray(Array *a) { forgetFromScope(a); }

bool isLive(const tvArray_tag *a) { return isLiveRecord(a); }

size_t liveArrayCount() { return liveRecordCount(); }

void *allocateBlock(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // A request for nothing still gets a block of its own, to be freed.
    void *block = std::calloc(std::max<size_t>(count, 1), std::max<size_t>(size, 1));
    if (!block)
        return nullptr;
    auto &r = registry();
    Scope *s = innermost();
    try {
        r.blocks[block] = s ? s->id : 0;
        if (s)
            s->blocks.insert(block);
    } catch (const std::bad_alloc &) {
        r.blocks.erase(block);
        std::free(block);
        return nullptr;
    }
    return block;
}

void freeBlock(void *block)
{
    auto &r = registry();
    auto it = r.blocks.find(block);
    if (it == r.blocks.end())
        return; // not ours, or freed already: freeing it again would corrupt the heap
    if (Scope *s = findScope(it->second))
        s->blocks.erase(block);
    r.blocks.erase(it);
    std::free(block);
}

size_t liveBlockCount() { return registry().blocks.size(); }

int beginScope()
{
    auto &r = registry();
    if (r.depth == r.scopes.size()) {
        try {
            r.scopes.emplace_back();
        } catch (const std::bad_alloc &) {
            return 0; // ending scope 0 does nothing
        }
    }
    Scope &s = r.scopes[r.depth++];
    s.id = r.nextScope++;
    return s.id;
}

void endScope(int scope, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    Scope *target = findScope(scope);
    if (!target)
        return;
    // Scopes opened inside it and never ended (their call was left by a
    // jump) end first; what is kept climbs from each to the next.
    size_t index = static_cast<size_t>(target - r.scopes.data());
    while (r.depth > index)
        releaseScope(r.scopes[--r.depth], kept, keptCount);
}

} // namespace tv
