// Working along one dimension of an array: the array is seen as `lines`
// of `length` elements each, element k of line l sitting at
// first(l) + k * stride.  Reductions, differences, sorting by columns and
// shifts all walk an array this way.
#ifndef TARVEK_LANG_DIM_LAYOUT_H
#define TARVEK_LANG_DIM_LAYOUT_H

#include <vector>

#include "value.h"

namespace lang {

struct DimLayout {
    uint64_t stride = 1, length = 1, outer = 1;
    // The dimensions with the one worked along set to 1.
    Dims result;

    uint64_t lines() const { return stride * outer; }
    // Where line l starts; line l of a reduction's result is element l.
    uint64_t first(uint64_t line) const { return line % stride + line / stride * stride * length; }
};

// The first dimension whose size is not 1 (0 when all are).
int defaultDim(const Value &v);
// Argument k as a 0-based dimension, or the default one when absent.
int dimArgument(const std::vector<Value> &args, size_t k, const char *fname, const Value &v);
DimLayout layoutAlong(const Value &v, int dim);

}  // namespace lang

#endif
