#include "array_records.h"

#include "array.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tv {
namespace {

constexpr size_t kFirstSlabRecords = 64;
constexpr size_t kRecordBytes = (sizeof(Array) + kMarkGranule - 1) / kMarkGranule * kMarkGranule;
constexpr size_t kMaxSlabGrowth = 10; // the largest slab holds 64 << 10 records

struct FreeRecord {
    FreeRecord *next;
};

struct Slab {
    uintptr_t base = 0;
    size_t capacity = 0;           // records it holds
    size_t bytes = 0;              // capacity * kRecordBytes
    size_t used = 0;               // records given out and not freed
    size_t carved = 0;             // records ever given out; the rest were never touched
    FreeRecord *freeList = nullptr; // freed records, reused first
    std::unique_ptr<uint8_t[]> live; // a mark per kMarkGranule bytes, set only at live records' starts
    std::unique_ptr<std::byte[]> storage;

    bool hasRoom() const { return used < capacity; }
};

// Slabs are searched by address, so they are kept sorted by it.  One slab
// that fell empty is kept as a spare, so that a program hovering around a
// slab's capacity does not allocate and release one on every array.
struct Records {
    std::vector<Slab *> byAddress;
    Slab *current = nullptr; // the slab new records come from while it has room
    Slab *spare = nullptr;
    size_t liveCount = 0;
};

// Never destroyed: arrays are still released while the process shuts
// down.  Made when the library loads, before any array can be.
Records *const theRecords = new Records;

Records &records() { return *theRecords; }

void makeCurrent(Slab *s)
{
    records().current = s;
    currentSlabView = s ? SlabView{s->base, s->bytes, s->live.get()} : SlabView{};
}

bool holds(const Slab &s, uintptr_t p) { return p - s.base < s.bytes; }

bool beginsAfter(uintptr_t p, const Slab *s) { return p < s->base; }

// The slab other than the current one that holds the address, or null.
__attribute__((noinline)) Slab *searchSlabs(uintptr_t p)
{
    auto &slabs = records().byAddress;
    auto it = std::upper_bound(slabs.begin(), slabs.end(), p, beginsAfter);
    if (it == slabs.begin())
        return nullptr;
    Slab *s = *(it - 1);
    return holds(*s, p) ? s : nullptr;
}

// The slab holding the address, or null.  Most records in use come from
// the current slab, which is asked first.
Slab *slabOf(uintptr_t p)
{
    if (Slab *c = records().current; c && holds(*c, p))
        return c;
    return searchSlabs(p);
}

// The place of p's mark in its slab.
size_t markOf(const Slab &s, uintptr_t p) { return (p - s.base) / kMarkGranule; }

// Where a live record's mark is, or nothing when p is no live record.
struct LivePlace {
    Slab *slab = nullptr;
    size_t index = 0;
};

LivePlace findLive(const void *record)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(record);
    Slab *s = p ? slabOf(p) : nullptr;
    if (!s)
        return {};
    if ((p - s->base) % kMarkGranule != 0)
        return {};
    size_t i = markOf(*s, p);
    return s->live[i] ? LivePlace{s, i} : LivePlace{};
}

Slab *addSlab()
{
    auto &r = records();
    auto slab = std::make_unique<Slab>();
    slab->capacity = kFirstSlabRecords << std::min(r.byAddress.size(), kMaxSlabGrowth);
    slab->bytes = slab->capacity * kRecordBytes;
    slab->storage.reset(new std::byte[slab->bytes]);
    slab->live.reset(new uint8_t[slab->bytes / kMarkGranule]());
    slab->base = reinterpret_cast<uintptr_t>(slab->storage.get());
    r.byAddress.insert(std::upper_bound(r.byAddress.begin(), r.byAddress.end(), slab->base, beginsAfter),
                       slab.get());
    return slab.release();
}

// The current slab is full (or gone): another one with room becomes current.
// Kept out of line, so that making a record from the current slab, what
// nearly every array does, stays a short leaf.
__attribute__((noinline)) Slab *switchSlab()
{
    auto &r = records();
    for (Slab *s : r.byAddress)
        if (s->hasRoom() && s != r.spare) {
            makeCurrent(s);
            return s;
        }
    Slab *s = r.spare ? r.spare : addSlab();
    r.spare = nullptr;
    makeCurrent(s);
    return s;
}

void releaseSlab(Slab *s)
{
    auto &r = records();
    r.byAddress.erase(std::find(r.byAddress.begin(), r.byAddress.end(), s));
    if (r.current == s)
        makeCurrent(nullptr);
    delete s;
}

// s fell empty; it is not the spare, which holds no live record.
__attribute__((noinline)) void settleEmptySlab(Slab *s)
{
    auto &r = records();
    if (!r.spare && s != r.current) {
        r.spare = s;
        return;
    }
    if (r.byAddress.size() > 1 && s != r.current)
        releaseSlab(s);
}

} // namespace

void *allocateRecord()
{
    auto &r = records();
    Slab *s = r.current && r.current->hasRoom() ? r.current : switchSlab();
    void *record;
    if (FreeRecord *f = s->freeList) {
        s->freeList = f->next;
        record = f;
    } else {
        record = s->storage.get() + s->carved++ * kRecordBytes;
    }
    s->live[markOf(*s, reinterpret_cast<uintptr_t>(record))] = 1;
    ++s->used;
    ++r.liveCount;
    return record;
}

void freeRecord(void *record)
{
    auto &r = records();
    LivePlace place = findLive(record);
    Slab *s = place.slab;
    if (!s)
        return;
    s->live[place.index] = 0;
    --s->used;
    --r.liveCount;
    auto *f = static_cast<FreeRecord *>(record);
    f->next = s->freeList;
    s->freeList = f;
    if (s->used == 0)
        settleEmptySlab(s);
}

constinit SlabView currentSlabView;

bool isLiveInOtherSlab(const void *p) { return findLive(p).slab != nullptr; }

size_t liveRecordCount() { return records().liveCount; }

} // namespace tv
