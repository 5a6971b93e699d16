/*
** record_heap.h - a counting heap for the inventory records.
**
** A RecordHeapScope puts a counting allocator under every record allocator
** for as long as it lives, so that a test can see how many records are
** still allocated after a free operation, and make the n-th allocation
** fail to drive the out-of-memory paths.
*/
#ifndef TESTS_TYPESURVEY_RECORD_HEAP_H
#define TESTS_TYPESURVEY_RECORD_HEAP_H

#include <stddef.h>

class RecordHeapScope {
public:
    RecordHeapScope();
    ~RecordHeapScope();
    RecordHeapScope(const RecordHeapScope &) = delete;
    RecordHeapScope &operator=(const RecordHeapScope &) = delete;

    /* Records allocated and not yet released since the scope began. */
    long live() const;
    /* Every record allocated since the scope began. */
    long allocated() const;
    /* Lets `count` more allocations succeed, then fails every further one. */
    void failAfter(long count);
    /* Allocations succeed again. */
    void stopFailing();
};

#endif
