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
// the slabs, which grow in size so that there are never many.
#ifndef TARVEK_RUNTIME_TV_ARRAY_RECORDS_H
#define TARVEK_RUNTIME_TV_ARRAY_RECORDS_H

#include <cstddef>

#include "host/tv.h"

namespace tv {

// Room for one array record; throws std::bad_alloc when there is none.  A
// pointer that is not a live record is ignored by freeRecord.
void *allocateRecord();
void freeRecord(void *record);

bool isLiveRecord(const tvArray_tag *a);
size_t liveRecordCount();

} // namespace tv

#endif
