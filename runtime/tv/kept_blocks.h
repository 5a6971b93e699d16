// Large element blocks kept for reuse after their array is destroyed.
// The heap hands every large block back to the system when it is freed,
// so an array of the same size made next (a loop that fetches or computes
// a big result again and again) pays the system's first-touch cost on
// every page once more.  A few freed blocks are kept instead and handed
// out again for a request of exactly their size.  What is kept is bounded
// in count and bytes, the oldest block goes first, and everything kept is
// released before the heap is asked again after it ran out.
#ifndef TARVEK_RUNTIME_TV_KEPT_BLOCKS_H
#define TARVEK_RUNTIME_TV_KEPT_BLOCKS_H

#include <cstddef>

namespace tv {

// Blocks smaller than this come and go through the heap as they are.
inline constexpr size_t kKeptMinBytes = size_t(1) << 20;

// A block of at least bytes, from those kept or from the heap; throws
// std::bad_alloc when there is none.
void *allocateLargeBlock(size_t bytes);
// Keeps the block for reuse or gives it back to the heap.
void freeLargeBlock(void *block, size_t bytes);

} // namespace tv

#endif
