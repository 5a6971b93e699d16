#include "registry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace tv {
namespace {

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

struct Registry {
    std::unordered_map<void *, int, std::hash<void *>, std::equal_to<>, PoolAllocator<std::pair<void *const, int>>>
        blocks; // block -> depth of the recording scope (its place in `scopes` plus one), 0 for none
    std::vector<Array *> log;  // null where an array left an outer scope
    std::vector<Scope> scopes; // the first `depth` are open, innermost last; the rest wait for reuse
    size_t depth = 0;
    int nextScope = 1;
};

// Never destroyed: modules and the host may release arrays while the
// process shuts down, after static destructors have run.  Made when the
// library loads, before anything can be recorded.
Registry *const theRegistry = new Registry;

Registry &registry() { return *theRegistry; }

// Marks a kept array between the release of its scope and its entry in the
// enclosing one.
constexpr size_t kKeptMark = SIZE_MAX;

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

// Growing the log is kept out of line, so that entering an array, which
// nearly every module call does, stays a short leaf.
__attribute__((noinline)) void recordGrowing(Array *a)
{
    auto &log = registry().log;
    log.push_back(a);
    a->logSlot = log.size();
}

void record(Array *a)
{
    auto &log = registry().log;
    if (log.size() == log.capacity()) {
        recordGrowing(a);
        return;
    }
    log.push_back(a);
    a->logSlot = log.size();
}

// Destroys what the log holds from `start` on, except the kept arrays,
// which are marked; the log ends at `start` afterwards.  Nothing in the
// stretch is stored in a container (storing takes an array out of the
// log), so destroying one array never reaches another entry.
void releaseFrom(size_t start, const tvArray *kept, size_t keptCount)
{
    auto &log = registry().log;
    for (size_t i = start; i < log.size(); ++i) {
        Array *a = log[i];
        if (!a)
            continue;
        if (isAmong(a, kept, keptCount)) {
            a->logSlot = kKeptMark;
        } else {
            a->logSlot = 0;
            destroy(a);
        }
    }
    log.resize(start);
}

// Frees the blocks recorded by the open scopes from the given depth on.
void freeBlocksFrom(size_t depth)
{
    auto &blocks = registry().blocks;
    for (auto it = blocks.begin(); it != blocks.end();) {
        if (static_cast<size_t>(it->second) >= depth) {
            std::free(it->first);
            it = blocks.erase(it);
        } else {
            ++it;
        }
    }
}

// Kept arrays pass to the enclosing scope; without room to record them
// there they simply stay alive, unrecorded.
void passToEnclosing(const tvArray *kept, size_t keptCount)
{
    for (size_t i = 0; i < keptCount; ++i) {
        if (!kept[i] || !isLiveRecord(kept[i]))
            continue;
        Array *a = cast(kept[i]);
        if (a->logSlot != kKeptMark)
            continue; // not from the ended scopes, or a repeat already passed on
        a->logSlot = 0;
        if (innermost()) {
            try {
                record(a);
            } catch (const std::bad_alloc &) {
            }
        }
    }
}

} // namespace

void enterArray(Array *a)
{
    if (innermost())
        record(a);
}

// Arrays of the innermost scope leave by taking the last entry's place,
// which keeps the log as short as the scope's live arrays however many a
// call makes and drops; an outer scope's array leaves a hole, which its
// scope's end skips.
void unrecord(Array *a)
{
    auto &r = registry();
    size_t place = a->logSlot - 1;
    a->logSlot = 0;
    Array *last = r.log.back();
    if (last == a) {
        r.log.pop_back();
    } else if (Scope *s = innermost(); s && place >= s->start) {
        r.log[place] = last;
        last->logSlot = place + 1;
        r.log.pop_back();
    } else {
        r.log[place] = nullptr;
    }
}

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
        r.blocks[block] = static_cast<int>(r.depth);
    } catch (const std::bad_alloc &) {
        std::free(block);
        return nullptr;
    }
    if (s)
        ++s->blocks;
    return block;
}

void freeBlock(void *block)
{
    auto &r = registry();
    auto it = r.blocks.find(block);
    if (it == r.blocks.end())
        return; // not ours, or freed already: freeing it again would corrupt the heap
    if (it->second > 0)
        --r.scopes[static_cast<size_t>(it->second) - 1].blocks;
    r.blocks.erase(it);
    std::free(block);
}

size_t liveBlockCount() { return registry().blocks.size(); }

namespace {

__attribute__((noinline)) bool growScopes()
{
    try {
        registry().scopes.emplace_back();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

// The scope's fields are stored one by one into a list entry kept from
// earlier calls: no record is built and copied, and the list grows only
// when calls nest deeper than ever before.
int beginScope()
{
    auto &r = registry();
    if (r.depth == r.scopes.size() && !growScopes())
        return 0; // ending scope 0 does nothing
    int id = r.nextScope;
    // Ids only tell open scopes apart, so they may start over.
    r.nextScope = id == INT_MAX ? 1 : id + 1;
    Scope &s = r.scopes[r.depth++];
    s.id = id;
    s.start = r.log.size();
    s.blocks = 0;
    return id;
}

namespace {

// Ends the scope and those opened inside it, releasing what they recorded
// but the kept arrays, which are left marked; false when there is no such
// open scope.
bool closeScopes(int scope, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    Scope *target = findScope(scope);
    if (!target)
        return false;
    // Scopes opened inside it and never ended (their call was left by a
    // jump) end with it: their stretches of the log follow its own.
    size_t index = static_cast<size_t>(target - r.scopes.data());
    bool blocks = false;
    for (size_t i = index; i < r.depth; ++i)
        blocks |= r.scopes[i].blocks != 0;
    releaseFrom(target->start, kept, keptCount);
    if (blocks)
        freeBlocksFrom(index + 1);
    r.depth = index;
    return true;
}

} // namespace

void endScope(int scope, const tvArray *kept, size_t keptCount)
{
    if (closeScopes(scope, kept, keptCount))
        passToEnclosing(kept, keptCount);
}

void endCallScope(int scope, const tvArray *results, size_t count)
{
    // Without the scope (opening it ran out of memory) the results may
    // still be an outer scope's: they are taken out all the same.
    closeScopes(scope, results, count);
    for (size_t i = 0; i < count; ++i) {
        if (!results[i])
            continue;
        Array *a = cast(results[i]);
        if (a->logSlot == kKeptMark)
            a->logSlot = 0;
        else
            forgetFromScope(a); // an outer scope's, which must not release it now
    }
}

} // namespace tv
