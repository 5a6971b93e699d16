/*
 * Counts blocks in file-wide counters, which the scope's constructor zeroes before installing the
 * heap through setRecordHeap; its destructor hands back null. Scopes must not overlap, since a
 * second one would reset the first one's counts.
 */
#include "record_heap.h"

#include <stdlib.h>

#include "records.h"

namespace {

long liveBlocks;
long allocatedBlocks;
long allowedBlocks = -1;

void *countingAllocate(size_t size)
{
    // Zero refuses and a negative budget is unlimited: failAfter(2) lets two calls through.
    if (allowedBlocks == 0) {
        return nullptr;
    }
    if (allowedBlocks > 0) {
        --allowedBlocks;
    }
    void *block = malloc(size);
    if (block) {
        ++liveBlocks;
        ++allocatedBlocks;
    }
    return block;
}

void countingRelease(void *block)
{
    if (block) {
        --liveBlocks;
    }
    free(block);
}

const RecordHeap countingHeap = {countingAllocate, countingRelease};

} // namespace

RecordHeapScope::RecordHeapScope()
{
    liveBlocks = 0;
    allocatedBlocks = 0;
    allowedBlocks = -1;
    setRecordHeap(&countingHeap);
}

RecordHeapScope::~RecordHeapScope()
{
    setRecordHeap(nullptr);
    allowedBlocks = -1;
}

long RecordHeapScope::live() const { return liveBlocks; }
long RecordHeapScope::allocated() const { return allocatedBlocks; }
void RecordHeapScope::failAfter(long count) { allowedBlocks = count; }
void RecordHeapScope::stopFailing() { allowedBlocks = -1; }
