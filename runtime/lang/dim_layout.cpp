/*
 * Picks the dimension an operation works along and turns it into the stride, length and counts for
 * walking an array stored column by column.
 */
#include "dim_layout.h"

#include <cmath>

#include "builtins.h"

namespace lang {

int defaultDim(const Value &v)
{
    for (int k = 0; k < v.dims().count; ++k)
        if (v.dims().size[k] != 1) return k;
    return 0;
}

int dimArgument(const std::vector<Value> &args, size_t k, const char *fname, const Value &v)
{
    if (args.size() <= k) return defaultDim(v);
    double d = argScalar(args, k, fname);
    if (d < 1 || d != std::floor(d) || d > Dims::kMax) raise(std::string(fname) + ": the dimension must be 1 to 4.");
    return static_cast<int>(d) - 1;
}

DimLayout layoutAlong(const Value &v, int dim)
{
    DimLayout l;
    const Dims &d = v.dims();
    for (int k = 0; k < dim; ++k) l.stride *= d[k];
    l.length = d[dim];
    uint64_t block = l.stride * l.length;
    l.outer = block != 0 ? v.numel() / block : 0;
    // With a zero size, outer is multiplied up from the later dimensions instead: 0 by 3 along the
    // first gives 3 lines, matching the 1 by 3 result.
    if (block == 0) {
        l.outer = 1;
        for (int k = dim + 1; k < d.count; ++k) l.outer *= d.size[k];
    }
    l.result = d;
    if (dim >= l.result.count) l.result.count = static_cast<uint8_t>(dim + 1);
    l.result.size[dim] = 1;
    l.result.trim();
    return l;
}

}  // namespace lang
