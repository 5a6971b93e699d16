// The module host's large element blocks, each a view of a section of its
// own, so that a result's data can be lent to the host, which maps the
// same section instead of being sent a copy.  A lent block is used again
// only once the module has let it go and the host has given it back.  A
// few free blocks stay mapped for reuse, as the heap's large blocks do
// (runtime/tv/kept_blocks.h): a fresh section costs the first touch of
// every page again, more than a copy of it.
#ifndef TARVEK_MODHOST_SECTION_BLOCKS_H
#define TARVEK_MODHOST_SECTION_BLOCKS_H

#include <cstddef>
#include <cstdint>

namespace modhost {

// Has libtv make its large blocks so from now on.
void useSectionBlocks();

struct LentSection {
    uint64_t section = 0;  // this process's handle value; 0 when nothing is lent
    uint64_t bytes = 0;
};

// Lends the section of the block in use that starts at data until the
// host gives it back; nothing when data starts no such block.
LentSection lendSectionBlock(const void *data);
// The host maps the section no longer.
void sectionBlockGivenBack(uint64_t section);
// Before module code runs: what the host still maps of the blocks the
// module let go is made unreachable here, so that a module that kept a
// pointer into a result faults on it instead of changing the host's data.
// The host gives most back before the next call, which then costs nothing.
void guardLentBlocks();
// Sections lent and not given back yet.
uint64_t lentSectionCount();

}  // namespace modhost

#endif
