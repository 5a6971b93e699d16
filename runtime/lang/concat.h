// Joining arrays side by side and on top of each other, as matrix
// literals [a, b; c, d] and cat-like built-ins do.
#ifndef TARVEK_LANG_CONCAT_H
#define TARVEK_LANG_CONCAT_H

#include <vector>

#include "value.h"

namespace lang {

// Joins along dimension dim (0: rows, 1: columns, ...).  Empty 0x0
// pieces are skipped.
Value concatenate(const std::vector<Value> &pieces, int dim);
// [row1; row2; ...] where each row is joined along columns first.
Value buildMatrix(const std::vector<std::vector<Value>> &rows);

}  // namespace lang

#endif
