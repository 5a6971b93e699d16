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
// mark takes a shift rather than a division; the test of a pointer into
// the slab that new records come from, nearly every test, is inline.
#ifndef TARVEK_RUNTIME_TV_ARRAY_RECORDS_H
#define TARVEK_RUNTIME_TV_ARRAY_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "host/tv.h"

namespace tv {

// Room for one array record; throws std::bad_alloc when there is none.  A
// pointer that is not a live record is ignored by freeRecord.
void *allocateRecord();
void freeRecord(void *record);

constexpr size_t kMarkGranule = 16;

// Where the slab that new records come from lies, and its marks.
struct SlabView {
    uintptr_t base = 0;
    size_t bytes = 0;
    const uint8_t *marks = nullptr;
};
extern constinit SlabView currentSlabView;

bool isLiveInOtherSlab(const void *p);

inline bool isLiveRecord(const tvArray_tag *a)
{
    const SlabView &v = currentSlabView;
    uintptr_t offset = reinterpret_cast<uintptr_t>(a) - v.base;
    if (offset < v.bytes)
        return offset % kMarkGranule == 0 && v.marks[offset / kMarkGranule];
    return isLiveInOtherSlab(a);
}

size_t liveRecordCount();

} // namespace tv

#endif
