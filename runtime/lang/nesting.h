// The interpreter's side of the host's one nesting limit: converting a
// value to or from the array library recurses once per level of cells and
// structs, so a value nested deeper is refused with this error instead of
// exhausting the stack.
#ifndef TARVEK_LANG_NESTING_H
#define TARVEK_LANG_NESTING_H

#include <string>

#include "error.h"
#include "runtime/tv/nesting_limit.h"

namespace lang {

[[noreturn]] inline void raiseNestedTooDeeply()
{
    raise("Values nest too deeply (more than " + std::to_string(tv::kMaxNesting) + " levels).");
}

}  // namespace lang

#endif
