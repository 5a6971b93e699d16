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

struct Slab {
    uintptr_t base = 0;
    size_t capacity = 0;            // records it holds
    size_t bytes = 0;               // capacity * kRecordBytes
    size_t used = 0;                // records given out and not freed, while not current
    size_t carved = 0;              // records ever given out; the rest were never touched
    FreeRecord *freeList = nullptr; // freed records, reused first, while not current
    std::unique_ptr<uint8_t[]> live; // a mark per kMarkGranule bytes, set only at live records' starts
    std::unique_ptr<std::byte[]> storage;
};

// Slabs are searched by address, so they are kept sorted by it.  One slab
// that fell empty is kept as a spare, so that a program hovering around a
// slab's capacity does not allocate and release one on every array.
struct Records {
    std::vector<Slab *> byAddress;
    Slab *current = nullptr; // the slab new records come from while it has room
    Slab *spare = nullptr;
};

// Never destroyed: arrays are still released while the process shuts
// down.  Made when the library loads, before any array can be.
Records *const theRecords = new Records;

Records &records() { return *theRecords; }

size_t usedIn(const Slab &s) { return &s == records().current ? currentSlab.used : s.used; }

bool hasRoom(const Slab &s) { return usedIn(s) < s.capacity; }

// The current slab's free list and count go back to its bookkeeping, and
// those of s come out of its own.
void makeCurrent(Slab *s)
{
    auto &r = records();
    if (auto *parked = static_cast<Array *>(currentSlab.parkedScalar)) {
        currentSlab.parkedScalar = nullptr;
        parked->~Array();
        auto *f = reinterpret_cast<FreeRecord *>(parked);
        f->next = currentSlab.freeList;
        currentSlab.freeList = f;
    }
    if (Slab *old = r.current) {
        old->freeList = currentSlab.freeList;
        old->used = currentSlab.used;
    }
    r.current = s;
    currentSlab = s ? CurrentSlab{s->base, s->bytes, s->live.get(), s->freeList, s->used} : CurrentSlab{};
}

bool holds(const Slab &s, uintptr_t p) { return p - s.base < s.bytes; }

bool beginsAfter(uintptr_t p, const Slab *s) { return p < s->base; }

// The slab other than the current one that holds the address, or null.
Slab *searchSlabs(uintptr_t p)
{
    auto &slabs = records().byAddress;
    auto it = std::upper_bound(slabs.begin(), slabs.end(), p, beginsAfter);
    if (it == slabs.begin())
        return nullptr;
    Slab *s = *(it - 1);
    return holds(*s, p) ? s : nullptr;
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

// The current slab is full (or there is none yet): another one with room
// becomes current.
Slab *switchSlab()
{
    auto &r = records();
    for (Slab *s : r.byAddress)
        if (s != r.current && s != r.spare && hasRoom(*s)) {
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
    delete s;
}

// s, which is not current, fell empty; it is not the spare either, which
// holds no live record.
void settleEmptySlab(Slab *s)
{
    auto &r = records();
    if (!r.spare) {
        r.spare = s;
        return;
    }
    if (r.byAddress.size() > 1)
        releaseSlab(s);
}

} // namespace

// The current slab's free list is empty: the next record is one it never
// gave out, or, when it has none left, one of another slab.
void *allocateRecordSlowly()
{
    Slab *s = records().current;
    if (!s || s->carved == s->capacity) {
        s = switchSlab();
        if (currentSlab.freeList)
            return allocateRecord();
    }
    void *record = s->storage.get() + s->carved++ * kRecordBytes;
    currentSlab.marks[markOf(reinterpret_cast<uintptr_t>(record) - s->base)] = 1;
    ++currentSlab.used;
    return record;
}

void releaseRecordInOtherSlab(void *record)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(record);
    Slab *s = searchSlabs(p);
    s->live[markOf(p - s->base)] = 0;
    auto *f = static_cast<FreeRecord *>(record);
    f->next = s->freeList;
    s->freeList = f;
    if (--s->used == 0)
        settleEmptySlab(s);
}

bool isLiveInOtherSlab(const void *p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const Slab *s = searchSlabs(address);
    if (!s)
        return false;
    uintptr_t offset = address - s->base;
    return offset % kMarkGranule == 0 && s->live[markOf(offset)];
}

size_t liveRecordCount()
{
    size_t count = 0;
    for (const Slab *s : records().byAddress)
        count += usedIn(*s);
    return count;
}

} // namespace tv
