// Reductions along a dimension: sums, products, means, extremes, any/all.
#include <cmath>
#include <complex>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "dim_layout.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Complex = std::complex<double>;

// Chooses the starting value, the step, the class of the result and, for Mean, the final division
// in reduce.
enum class Kind { Sum, Prod, Mean };

// sum(x, 'all') walks every element as one line; otherwise along a dimension.
DimLayout wholeOrAlong(const Args &args, const Value &v, const char *fname)
{
    // An argument that is not text goes to dimArgument, so a number and a missing dimension take
    // the same path.
    if (args.size() < 2 || !args[1].isChar()) return layoutAlong(v, dimArgument(args, 1, fname, v));
    if (argText(args, 1, fname) != "all") raise(std::string(fname) + ": the dimension must be a number or 'all'.");
    // Just the length and the result size are set. The walk in reduce visits the elements 0 to
    // numel - 1 in one line only if stride and outer are both 1 in a new DimLayout.
    DimLayout l;
    l.length = v.numel();
    l.result = Dims(1, 1);
    return l;
}

// The array is seen as outer blocks of stride lines, each of length elements, and each line is
// folded into one result element. The folding is done in complex doubles, and conversion to the
// result class waits until the line is finished.
Results reduce(Args &args, const char *fname, Kind kind)
{
    checkArgCount(args, 1, 2, fname);
    Value v = argNumeric(args, 0, fname);
    // A 0x0 argument without a dimension gives one scalar: 0 for a sum, 1 for a product, NaN for a
    // mean. With a dimension or 'all' it goes through the general path instead.
    if (v.dims().count == 2 && v.rows() == 0 && v.cols() == 0 && args.size() == 1)
        return {Value::scalar(kind == Kind::Sum ? 0.0 : kind == Kind::Prod ? 1.0 : NAN)};
    DimLayout l = wholeOrAlong(args, v, fname);
    // Sums and products keep a numeric class, while a mean stays single for single input and is
    // double otherwise. Classes that isNumericClass does not accept are reduced as double.
    ClassId cls = isNumericClass(v.classId()) && kind != Kind::Mean ? v.classId()
                  : v.classId() == ClassId::Single                 ? ClassId::Single
                                                                   : ClassId::Double;
    Value r = Value::zeros(l.result, cls, v.isComplex());
    for (uint64_t o = 0; o < l.outer; ++o)
        for (uint64_t s = 0; s < l.stride; ++s) {
            // Starts from the value that changes nothing, so a line of length 0 yields 0 for a sum
            // and 1 for a product.
            Complex acc = kind == Kind::Prod ? 1.0 : 0.0;
            for (uint64_t k = 0; k < l.length; ++k) {
                // Neighbours on a line are stride elements apart, and whole blocks are stride *
                // length apart. With stride 2, length 3 and outer 1, line s = 1 reads positions 1,
                // 3 and 5 and writes result element 1.
                uint64_t at = s + k * l.stride + o * l.stride * l.length;
                Complex x(v.elementAsDouble(at), v.imagAsDouble(at));
                acc = kind == Kind::Prod ? acc * x : acc + x;
            }
            // A line of length 0 divides 0 by 0, which gives NaN.
            if (kind == Kind::Mean) acc /= static_cast<double>(l.length);
            uint64_t out = s + o * l.stride;
            storeElement(cls, r.data(), out, acc.real());
            if (v.isComplex()) storeElement(cls, r.imagData(), out, acc.imag());
        }
    // Imaginary parts may cancel, as in (1+2i) + (1-2i) = 2, and the result then need not stay
    // complex.
    if (r.isComplex()) r.dropZeroImag();
    return {r};
}

// Walks the lines as reduce does, but stores the accumulator after each element at that element's
// own position, so the result has the size of the argument: the sums of [1 2 3] are [1 3 6].
Results cumulative(Args &args, const char *fname, bool product)
{
    checkArgCount(args, 1, 2, fname);
    Value v = argNumeric(args, 0, fname);
    int dim = dimArgument(args, 1, fname, v);
    DimLayout l = layoutAlong(v, dim);
    ClassId cls = isNumericClass(v.classId()) ? v.classId() : ClassId::Double;
    Value r = Value::zeros(v.dims(), cls, v.isComplex());
    for (uint64_t o = 0; o < l.outer; ++o)
        for (uint64_t s = 0; s < l.stride; ++s) {
            Complex acc = product ? 1.0 : 0.0;
            for (uint64_t k = 0; k < l.length; ++k) {
                uint64_t at = s + k * l.stride + o * l.stride * l.length;
                Complex x(v.elementAsDouble(at), v.imagAsDouble(at));
                // The accumulator stays in double and is not read back from the result, so
                // conversion to an integer class does not feed into later steps.
                acc = product ? acc * x : acc + x;
                storeElement(cls, r.data(), at, acc.real());
                // The result has an imaginary part just when the argument has one, so this write
                // must be under the same condition.
                if (v.isComplex()) storeElement(cls, r.imagData(), at, acc.imag());
            }
        }
    return {r};
}

// max(x), max(x, [], dim), [m, i] = max(x), max(a, b).
Results extreme(Args &args, int nargout, const char *fname, bool isMax)
{
    checkArgCount(args, 1, 3, fname);
    // The comparison is strict, so among equal values the one already held is kept; the index
    // result therefore names the first of them.
    auto better = [isMax](double x, double y) { return isMax ? x > y : x < y; };
    // A second argument with elements selects the elementwise form. An empty one is just a
    // placeholder before the dimension, so max(x, []) works like max(x).
    if (args.size() >= 2 && !args[1].isEmpty()) {
        if (args.size() == 3) raise(std::string(fname) + ": use " + fname + "(x, [], dim) for a dimension.");
        Value a = argNumeric(args, 0, fname), b = toFull(args[1]);
        if (a.isComplex() || b.isComplex()) raise(std::string(fname) + ": complex arguments are not supported.");
        if (!(a.isScalar() || b.isScalar() || a.dims() == b.dims()))
            raise(std::string(fname) + ": the arguments must have the same size.");
        ClassId cls = resultClass(a, b, fname);
        // A scalar on either side is paired with every element of the other, so the result takes
        // its size from the one that is not scalar.
        Value r = Value::zeros(a.isScalar() ? b.dims() : a.dims(), cls);
        for (uint64_t k = 0; k < r.numel(); ++k) {
            double x = a.elementAsDouble(a.isScalar() ? 0 : k), y = b.elementAsDouble(b.isScalar() ? 0 : k);
            // A number wins over NaN from either side, and the result is NaN only when both are.
            // On a tie the first argument's value is kept.
            storeElement(cls, r.data(), k, std::isnan(x) ? y : std::isnan(y) ? x : better(y, x) ? y : x);
        }
        return {r};
    }
    Value v = argNumeric(args, 0, fname);
    if (v.isComplex()) raise(std::string(fname) + ": complex arguments are not supported.");
    // Without a dimension an empty argument gives empty results, before any layout is worked out.
    if (v.isEmpty() && args.size() < 3) {
        if (nargout >= 2) return {Value(), Value()};
        return {Value()};
    }
    int dim = dimArgument(args, 2, fname, v);
    DimLayout l = layoutAlong(v, dim);
    ClassId cls = isNumericClass(v.classId()) ? v.classId() : ClassId::Double;
    Value r = Value::zeros(l.result, cls), idx = Value::zeros(l.result);
    for (uint64_t o = 0; o < l.outer; ++o)
        for (uint64_t s = 0; s < l.stride; ++s) {
            // NaN here means that no number has been seen yet. The first number is then taken
            // without a comparison, since comparing with NaN is false both ways. For [NaN 3 5 5]
            // the maximum is 5 with index 3; a line of NaN alone gives NaN with index 1.
            double best = NAN;
            uint64_t where = 0;
            for (uint64_t k = 0; k < l.length; ++k) {
                double x = v.elementAsDouble(s + k * l.stride + o * l.stride * l.length);
                if (std::isnan(x)) continue;
                if (std::isnan(best) || better(x, best)) {
                    best = x;
                    where = k;
                }
            }
            uint64_t out = s + o * l.stride;
            storeElement(cls, r.data(), out, best);
            idx.re()[out] = static_cast<double>(where + 1);
        }
    if (nargout >= 2) return {r, idx};
    return {r};
}

// [m, i] = cummax(x, dim): the running extreme, NaN skipped (NaN only
// while every element so far is NaN), and where it was taken.
Results cumulativeExtreme(Args &args, int nargout, const char *fname, bool isMax)
{
    checkArgCount(args, 1, 2, fname);
    Value v = argNumeric(args, 0, fname);
    if (v.isComplex()) raise(std::string(fname) + ": complex arguments are not supported.");
    int dim = dimArgument(args, 1, fname, v);
    DimLayout l = layoutAlong(v, dim);
    ClassId cls = isNumericClass(v.classId()) ? v.classId() : ClassId::Double;
    Value r = Value::zeros(v.dims(), cls), idx = Value::zeros(v.dims());
    // Takes the lines one after another by number, with l.first(n) giving the position where line
    // n starts.
    for (uint64_t n = 0; n < l.lines(); ++n) {
        double best = NAN;
        uint64_t where = 0;
        for (uint64_t k = 0; k < l.length; ++k) {
            uint64_t at = l.first(n) + k * l.stride;
            double x = v.elementAsDouble(at);
            // Value and position change together. For the maximum of [NaN 2 1 4] the values run
            // NaN, 2, 2, 4 and the indices 1, 2, 2, 4.
            if (!std::isnan(x) && (std::isnan(best) || (isMax ? x > best : x < best))) best = x, where = k;
            storeElement(cls, r.data(), at, best);
            idx.re()[at] = static_cast<double>(where + 1);
        }
    }
    if (nargout >= 2) return {r, idx};
    return {r};
}

// One routine serves both tests: `all` selects the operator and is also the starting value, true
// for "all" and false for "any".
Results anyAll(Args &args, const char *fname, bool all)
{
    checkArgCount(args, 1, 2, fname);
    Value v = argNumeric(args, 0, fname);
    // A 0x0 argument gives a single logical, true for "all" and false for "any", even when a
    // dimension is given.
    if (v.dims().count == 2 && v.rows() == 0 && v.cols() == 0) return {Value::logical(all)};
    // Without a dimension a vector is tested along its length, and other arrays down their first
    // dimension.
    int dim = args.size() == 2 ? dimArgument(args, 1, fname, v) : (v.isVector() ? defaultDim(v) : 0);
    DimLayout l = layoutAlong(v, dim);
    Value r = Value::zeros(l.result, ClassId::Logical);
    for (uint64_t o = 0; o < l.outer; ++o)
        for (uint64_t s = 0; s < l.stride; ++s) {
            bool acc = all;
            for (uint64_t k = 0; k < l.length; ++k) {
                uint64_t at = s + k * l.stride + o * l.stride * l.length;
                // An element counts as true when either its real or its imaginary part is not
                // zero. NaN differs from zero, so it counts as true.
                bool nz = v.elementAsDouble(at) != 0 || v.imagAsDouble(at) != 0;
                acc = all ? acc && nz : acc || nz;
            }
            // Logical elements are accessed as single bytes, so the bool is written directly
            // instead of through storeElement.
            r.as<uint8_t>()[s + o * l.stride] = acc;
        }
    return {r};
}

}  // namespace

void registerReduceBuiltins()
{
    // The lambdas fix the name used in error messages and the variant of the shared routine. The
    // number of requested results goes just to the four extremes, which can also return indices.
    registerBuiltin("sum", [](Context &, Args &a, int) { return reduce(a, "sum", Kind::Sum); });
    registerBuiltin("prod", [](Context &, Args &a, int) { return reduce(a, "prod", Kind::Prod); });
    registerBuiltin("mean", [](Context &, Args &a, int) { return reduce(a, "mean", Kind::Mean); });
    registerBuiltin("cumsum", [](Context &, Args &a, int) { return cumulative(a, "cumsum", false); });
    registerBuiltin("cumprod", [](Context &, Args &a, int) { return cumulative(a, "cumprod", true); });
    registerBuiltin("max", [](Context &, Args &a, int n) { return extreme(a, n, "max", true); });
    registerBuiltin("min", [](Context &, Args &a, int n) { return extreme(a, n, "min", false); });
    registerBuiltin("cummax", [](Context &, Args &a, int n) { return cumulativeExtreme(a, n, "cummax", true); });
    registerBuiltin("cummin", [](Context &, Args &a, int n) { return cumulativeExtreme(a, n, "cummin", false); });
    registerBuiltin("any", [](Context &, Args &a, int) { return anyAll(a, "any", false); });
    registerBuiltin("all", [](Context &, Args &a, int) { return anyAll(a, "all", true); });
}

}  // namespace lang
