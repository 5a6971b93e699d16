#include "registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tv {
namespace {

struct Scope {
    int id = 0;
    std::unordered_set<Array *> arrays;
    std::unordered_set<void *> blocks;
};

struct Registry {
    std::unordered_set<const tvArray_tag *> live;
    std::unordered_map<void *, int> blocks; // block -> recording scope, 0 for none
    std::vector<Scope> scopes;              // innermost last
    int nextScope = 1;
};

// Never destroyed: modules and the host may release arrays while the
// process shuts down, after static destructors have run.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

Scope *findScope(int id)
{
    auto &scopes = registry().scopes;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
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
        parent->arrays.insert(a);
        a->scope = parent->id;
    } catch (const std::bad_alloc &) {
    }
}

// `s` is already off the stack, so destroying its arrays cannot touch it.
void releaseScope(Scope &s, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    Scope *parent = r.scopes.empty() ? nullptr : &r.scopes.back();
    for (Array *a : s.arrays) {
        a->scope = 0;
        if (isKept(a, kept, keptCount))
            passToParent(a, parent);
        else
            destroy(a);
    }
    for (void *b : s.blocks) {
        r.blocks.erase(b);
        std::free(b);
    }
}

} // namespace

void enterArray(Array *a)
{
    auto &r = registry();
    r.live.insert(a);
    if (r.scopes.empty())
        return;
    try {
        r.scopes.back().arrays.insert(a);
    } catch (const std::bad_alloc &) {
        r.live.erase(a); // the caller deletes it: it must not stay listed
        throw;
    }
    a->scope = r.scopes.back().id;
}

void forgetFromScope(Array *a)
{
    if (a->scope == 0)
        return;
    if (Scope *s = findScope(a->scope))
        s->arrays.erase(a);
    a->scope = 0;
}

void leaveArray(Array *a)
{
    forgetFromScope(a);
    registry().live.erase(a);
}

bool isLive(const tvArray_tag *a) { return a && registry().live.contains(a); }

size_t liveArrayCount() { return registry().live.size(); }

void *allocateBlock(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // A request for nothing still gets a block of its own, to be freed.
    void *block = std::calloc(std::max<size_t>(count, 1), std::max<size_t>(size, 1));
    if (!block)
        return nullptr;
    auto &r = registry();
    int scope = r.scopes.empty() ? 0 : r.scopes.back().id;
    try {
        r.blocks[block] = scope;
        if (scope)
            r.scopes.back().blocks.insert(block);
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
    try {
        r.scopes.push_back(Scope{r.nextScope++, {}, {}});
    } catch (const std::bad_alloc &) {
        return 0; // ending scope 0 does nothing
    }
    return r.scopes.back().id;
}

void endScope(int scope, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    auto it = std::find_if(r.scopes.begin(), r.scopes.end(),
                           [scope](const Scope &s) { return s.id == scope; });
    if (it == r.scopes.end())
        return;
    // Scopes opened inside it and never ended (their call was left by a
    // jump) end first; what is kept climbs from each to the next.
    size_t index = static_cast<size_t>(it - r.scopes.begin());
    while (r.scopes.size() > index) {
        Scope ending = std::move(r.scopes.back());
        r.scopes.pop_back();
        releaseScope(ending, kept, keptCount);
    }
}

} // namespace tv
