// The host's side of lent results: views of a module host's sections that
// arrays are made over, and the sections to give back to their module
// host once their arrays are gone.
#ifndef TARVEK_MODHOST_BORROWED_BLOCKS_H
#define TARVEK_MODHOST_BORROWED_BLOCKS_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace modhost {

// An identity for a module host's lending, unique in this process.
uint64_t newLender();
// The lender ended: what it lent is no longer given back.
void forgetLender(uint64_t lender);

// Maps `bytes` of the lender's section; null when that fails, and the
// section is to be given back at once.
void *borrowSection(HANDLE lenderProcess, uint64_t lender, uint64_t section, uint64_t bytes);
// For tvCreateNumericArrayOver_730: unmaps the view and has its section
// given back to its lender, if that still runs.
void releaseBorrowed(void *view);
// The lender's sections to give back, taken off the list.
std::vector<uint64_t> takeGivenBack(uint64_t lender);

}  // namespace modhost

#endif
