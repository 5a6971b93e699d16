// Large element blocks that the heap did not make: views of sections that
// another process maps too.  A module host has its big blocks made so, to
// lend its results' data to its host; the host builds arrays over the
// views it maps.  Each such block is entered here with the function that
// releases it, and the large-block path (kept_blocks.h) asks here first.
#ifndef TARVEK_RUNTIME_TV_OUTSIDE_BLOCKS_H
#define TARVEK_RUNTIME_TV_OUTSIDE_BLOCKS_H

#include <cstddef>

#include "runtime/tv/tvhost.h"

namespace tv {

void setLargeBlockSource(size_t minBytes, tvBlockAllocate allocate, tvBlockRelease release);
// A block from the source, entered; null when there is no source, the
// request is below its minimum, or the source made none.
void *allocateOutsideBlock(size_t bytes);
// Enters a block made elsewhere.  Throws std::bad_alloc (and enters
// nothing) when out of memory.
void enterOutsideBlock(void *block, tvBlockRelease release);
// Releases the block through its function when it was entered; false
// (and nothing happens) for any other block.
bool releaseOutsideBlock(void *block);

} // namespace tv

#endif
