// Bit-for-bit comparison of two host arrays, containers included.
#ifndef TARVEK_TESTS_ENG_ARRAY_COMPARE_H
#define TARVEK_TESTS_ENG_ARRAY_COMPARE_H

#include <string>
#include <vector>

#include "runtime/tv/tvhost.h"

namespace engtest {

// "" when both are identical; otherwise where they first differ.  Inside a
// struct or cell an unset slot matches an empty 0x0 double.
std::string arrayDifference(const tvArray_tag *a, const tvArray_tag *b);

// A new array of an element class whose bytes follow a fixed pattern
// (logical elements 0 and 1), so that every bit of a copy can be checked.
tvArray patterned(tvClassID cls, const std::vector<uint64_t> &dims, bool complex = false);

}  // namespace engtest

#endif
