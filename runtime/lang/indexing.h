// Reading, writing and deleting parts of arrays by subscripts.  A subscript
// is a numeric or logical value, or the char ':' for a whole dimension.
#ifndef TARVEK_LANG_INDEXING_H
#define TARVEK_LANG_INDEXING_H

#include <vector>

#include "value.h"

namespace lang {

// The ':' subscript.
Value colonSubscript();
bool isColonSubscript(const Value &v);

// A(subs): same class as A.
Value indexGet(const Value &a, const std::vector<Value> &subs);
// A(subs) = rhs, growing A as needed; rhs is one element or as many as the
// subscripts select.
void indexSet(Value &a, const std::vector<Value> &subs, const Value &rhs);
// A(subs) = [].
void indexDelete(Value &a, const std::vector<Value> &subs);
// The 0-based linear positions that subs select in A; growth allowed when
// `grow` is true, the grown dimensions in `grown`.
std::vector<uint64_t> linearPositions(const Value &a, const std::vector<Value> &subs, bool grow, Dims &grown);
// Enlarges A to the dimensions (new elements zero, empty or empty records).
void growTo(Value &a, const Dims &dims);

}  // namespace lang

#endif
