// Arrays of every class and shape, for round trips.
#ifndef TARVEK_TESTS_ENG_ARRAY_CASES_H
#define TARVEK_TESTS_ENG_ARRAY_CASES_H

#include <functional>
#include <string>
#include <vector>

#include "runtime/tv/tvhost.h"

namespace engtest {

struct ArrayCase {
    std::string name;
    std::function<tvArray()> make;  // a new array owned by the caller
};

const std::vector<ArrayCase> &arrayCases();

// The array's wire encoding; a failed encoding fails the calling test.
std::vector<unsigned char> encoded(const tvArray_tag *a);

}  // namespace engtest

#endif
