// Storage for the array records themselves, and the test of whether a
// pointer is a live array.
//
// Modules hand back any pointer they like, destroyed and made-up ones
// included, so every operation that takes an array first asks whether it is
// live.  Records are carved out of a few slabs, each with a mark per record
// that is set from the record's allocation to its release: a pointer is a
// live array exactly when it points at the start of a record in one of the
// slabs and that record's mark is set.  Making and dropping an array then
// costs no table insertion or removal, and the test costs a search over
// the slabs, which grow in size so that there are never many.  Marks are
// kept per 16 bytes of slab, not per record, so that finding a pointer's
// mark takes a shift rather than a division.
//
// Nearly every record is made in, dropped from and asked about in the slab
// that new records come from.  What those three need of it is kept in one
// plain global rather than behind the slab's bookkeeping, so that they are
// inline and follow no pointer but the free list's own; the rest of the
// work is out of line.
#ifndef TARVEK_RUNTIME_TV_ARRAY_RECORDS_H
#define TARVEK_RUNTIME_TV_ARRAY_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "host/tv.h"

namespace tv {

constexpr size_t kMarkGranule = 16;

struct FreeRecord {
    FreeRecord *next;
};

// The slab that new records come from.  While a slab is current, its free
// list and count live here and not in its own bookkeeping.  Defined in the
// header, so that every use is a direct access: a variable only declared
// here would be reached through one more load of its address.
struct CurrentSlab {
    uintptr_t base = 0;
    size_t bytes = 0;
    uint8_t *marks = nullptr;
    FreeRecord *freeList = nullptr; // freed records, reused first
    size_t used = 0;                // records given out and not freed
    void *parkedScalar = nullptr;   // see array.h: free, but still a real scalar's record
};
inline constinit CurrentSlab currentSlab;

// Carves a record out of the current slab, or out of another one when it is
// full; throws std::bad_alloc when there is no room for another slab.
void *allocateRecordSlowly();
void releaseRecordInOtherSlab(void *record);
bool isLiveInOtherSlab(const void *p);

inline size_t markOf(uintptr_t offset) { return offset / kMarkGranule; }

// Room for one array record; throws std::bad_alloc when there is none.
inline void *allocateRecord()
{
    CurrentSlab &c = currentSlab;
    FreeRecord *f = c.freeList;
    if (!f)
        return allocateRecordSlowly();
    c.freeList = f->next;
    c.marks[markOf(reinterpret_cast<uintptr_t>(f) - c.base)] = 1;
    ++c.used;
    return f;
}

// Gives back a live record; anything else must never get here.
inline void releaseRecord(void *record)
{
    CurrentSlab &c = currentSlab;
    uintptr_t offset = reinterpret_cast<uintptr_t>(record) - c.base;
    if (offset >= c.bytes) {
        releaseRecordInOtherSlab(record);
        return;
    }
    c.marks[markOf(offset)] = 0;
    auto *f = static_cast<FreeRecord *>(record);
    f->next = c.freeList;
    c.freeList = f;
    --c.used;
}

inline bool isLiveRecord(const tvArray_tag *a)
{
    const CurrentSlab &c = currentSlab;
    uintptr_t offset = reinterpret_cast<uintptr_t>(a) - c.base;
    if (offset < c.bytes)
        return offset % kMarkGranule == 0 && c.marks[markOf(offset)];
    return isLiveInOtherSlab(a);
}

size_t liveRecordCount();

} // namespace tv

#endif
