#include "registry.h"

#include "runtime/tv/tvhost.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace tv {
namespace {

Scopes &registry() { return theScopes.value; }

using BlockMap = std::unordered_map<void *, int, std::hash<void *>, std::equal_to<>,
                                    PoolAllocator<std::pair<void *const, int>>>;

// block -> depth of the recording scope (its place in the scope list
// plus one), 0 for none.  Made when the library loads.
BlockMap *const theBlocks = new BlockMap;

BlockMap &blockMap() { return *theBlocks; }

// Marks a kept array between the release of its scope and its entry in the
// enclosing one.
constexpr size_t kKeptMark = SIZE_MAX;

Scope *innermost()
{
    auto &r = registry();
    return r.depth ? &r.list[r.depth - 1] : nullptr;
}

Scope *findScope(int id)
{
    auto &r = registry();
    for (size_t i = r.depth; i-- > 0;)
        if (r.list[i].id == id)
            return &r.list[i];
    return nullptr;
}

constexpr size_t kFirstLogRoom = 64;


// Destroys what the log holds from `start` on, except the kept arrays,
// which are marked; the log ends at `start` afterwards.  Nothing in the
// stretch is stored in a container (storing takes an array out of the
// log), so destroying one array never reaches another entry.
void releaseFrom(size_t start, const tvArray *kept, size_t keptCount)
{
    auto &r = registry();
    for (size_t i = start; i < r.logged; ++i) {
        Array *a = r.log[i];
        if (!a)
            continue;
        if (isAmong(a, kept, keptCount)) {
            a->logSlot = kKeptMark;
        } else {
            a->logSlot = 0;
            destroy(a);
        }
    }
    r.logged = start;
}

// Frees the blocks recorded by the open scopes from the given depth on.
void freeBlocksFrom(size_t depth)
{
    auto &blocks = blockMap();
    for (auto it = blocks.begin(); it != blocks.end();) {
        if (static_cast<size_t>(it->second) >= depth) {
            std::free(it->first);
            it = blocks.erase(it);
        } else {
            ++it;
        }
    }
}

// Kept arrays pass to the enclosing scope, if any; without room to record them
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
        try {
            enterArray(a);
        } catch (const std::bad_alloc &) {
        }
    }
}

} // namespace

// Arrays of the innermost scope leave by taking the last entry's place,
// which keeps the log as short as the scope's live arrays however many a
// call makes and drops; an outer scope's array leaves a hole, which its
// scope's end skips.
void unrecord(Array *a)
{
    auto &r = registry();
    size_t place = a->logSlot - 1;
    a->logSlot = 0;
    Array *last = r.log[r.logged - 1];
    if (last == a) {
        --r.logged;
    } else if (Scope *s = innermost(); s && place >= s->start) {
        r.log[place] = last;
        last->logSlot = place + 1;
        --r.logged;
    } else {
        r.log[place] = nullptr;
    }
}

void growLog()
{
    auto &r = registry();
    r.log.resize(std::max(kFirstLogRoom, 2 * r.log.size()));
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
        blockMap()[block] = static_cast<int>(r.depth);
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
    auto &blocks = blockMap();
    auto it = blocks.find(block);
    if (it == blocks.end())
        return; // not ours, or freed already: freeing it again would corrupt the heap
    if (it->second > 0)
        --registry().list[static_cast<size_t>(it->second) - 1].blocks;
    blocks.erase(it);
    std::free(block);
}

size_t liveBlockCount() { return blockMap().size(); }

namespace {

// The scope's fields are stored one by one into a list entry kept from
// earlier calls: no record is built and copied.
int openScope()
{
    auto &r = registry();
    int id = r.nextScope;
    // Ids only tell open scopes apart, so they may start over.
    r.nextScope = id == INT_MAX ? 1 : id + 1;
    Scope &s = r.list[r.depth++];
    s.id = id;
    s.start = r.logged;
    s.blocks = 0;
    return id;
}

// Calls nest deeper than ever before.  Out of line, so that opening a
// scope in a list with room stays a leaf.
// Out of line: a speed hint of the module call path, measured with the
// others (see callForOne in runtime/bridge/module_loader.cpp).
__attribute__((noinline)) int openScopeGrowing()
{
    try {
        registry().list.emplace_back();
    } catch (const std::bad_alloc &) {
        return 0; // ending scope 0 does nothing
    }
    return openScope();
}

} // namespace

inline int beginScope()
{
    auto &r = registry();
    // The list is full when the open scopes reach its end.  Asked with
    // pointers rather than size(), which divides by the entry's size: the
    // comparison measured faster on the call path.
    if (r.list.data() + r.depth == std::to_address(r.list.end()))
        return openScopeGrowing();
    return openScope();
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
    size_t index = static_cast<size_t>(target - r.list.data());
    bool blocks = false;
    for (size_t i = index; i < r.depth; ++i)
        blocks |= r.list[i].blocks != 0;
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

namespace {

// Slot i of a call's results as the caller may own it alone.
tvArray settledResult(tvArray a, const tvArray *results, size_t i, const tvArray_tag *const *args, size_t argCount)
{
    if (!a || !isLive(a))
        return nullptr;
    if (cast(a)->container || isAmong(a, results, i) || isAmong(a, args, argCount))
        return duplicate(*cast(a));
    return a;
}

// Any call: each result is settled, copies made where needed, before the
// scope ends.
// Out of line: a speed hint of the module call path, measured with the
// others (see callForOne in runtime/bridge/module_loader.cpp).
__attribute__((noinline)) void settleAndEndCallScope(int scope, tvArray *results, size_t count,
                                                     const tvArray_tag *const *args, size_t argCount)
{
    for (size_t i = 0; i < count; ++i)
        results[i] = settledResult(results[i], results, i, args, argCount);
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

// Arguments compared with each result, beyond which a call takes the
// general path: the common end stays O(1) per result.
constexpr size_t kComparedArguments = 8;

// Whether the results, empty slots skipped, are the scope's log stretch
// itself, in order: then each is live (the log holds live arrays only),
// stored nowhere (storing takes an array out of the log) and no repeat
// (an array has one entry).  Answered from the handles alone, none of
// which is read.
bool resultsAreTheStretch(const tvArray *results, size_t count, size_t start)
{
    const auto &r = registry();
    Array *const *entry = r.log.data() + start;
    Array *const *end = r.log.data() + r.logged;
    for (size_t i = 0; i < count; ++i) {
        if (!results[i])
            continue;
        if (entry == end || *entry != results[i])
            return false;
        ++entry;
    }
    return entry == end;
}

// Plain loops: the lists are a few handles long, too short for the
// unrolled search of the general path to pay for its set-up.
bool anyIsAmong(const tvArray_tag *const *list, size_t listCount, const tvArray *results, size_t count)
{
    for (size_t a = 0; a < listCount; ++a)
        for (size_t i = 0; i < count; ++i)
            if (list[a] == results[i])
                return true;
    return false;
}

// The common call: the innermost scope, no block recorded, and nothing
// but its results left in its log.  Nothing is searched but the
// arguments; the results leave the log with it.
inline bool endCallScopeMadeOfResults(int scope, const tvArray *results, size_t count, const tvArray_tag *const *args,
                               size_t argCount)
{
    auto &r = registry();
    if (r.depth == 0)
        return false;
    const Scope &s = r.list[r.depth - 1];
    if (s.id != scope || s.blocks != 0 || argCount > kComparedArguments)
        return false;
    if (!resultsAreTheStretch(results, count, s.start) || anyIsAmong(args, argCount, results, count))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (results[i])
            cast(results[i])->logSlot = 0;
    r.logged = s.start;
    --r.depth;
    return true;
}

} // namespace

inline void endCallScope(int scope, tvArray *results, size_t count, const tvArray_tag *const *args, size_t argCount)
{
    if (!endCallScopeMadeOfResults(scope, results, count, args, argCount))
        settleAndEndCallScope(scope, results, count, args, argCount);
}

} // namespace tv

// The scope operations of a module call, defined here so that the work
// above is part of them rather than a call of its own.
extern "C" {

int tvScopeBegin(void) { return tv::beginScope(); }

void tvScopeEndCall(int scope, tvArray *results, size_t count, const tvArray_tag *const *args, size_t argCount)
{
    tv::endCallScope(scope, results, count, args, argCount);
}

} // extern "C"
