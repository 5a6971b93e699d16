// Array construction and rearrangement.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtin_families.h"
#include "builtins.h"
#include "concat.h"
#include "convert.h"
#include "dim_layout.h"
#include "indexing.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Turns a requested size into a count: -3 gives 0 and 2.7 gives 2. NaN and values above 2e9,
// infinity included, are refused before the cast, which is undefined for values that do not fit.
uint64_t dimSize(double v, const char *fname)
{
    if (std::isnan(v)) raise(std::string(fname) + ": a size must not be NaN.");
    if (v > 2e9) raise(std::string(fname) + ": the requested size is too large.");
    return v <= 0 ? 0 : static_cast<uint64_t>(v);
}

}  // namespace

// Takes a trailing class name off args, so the caller's list is changed, and reads what is left as
// sizes. For zeros(2, 3, 'int8') it sets cls and returns 2 by 3. cls is written only when a name
// is given, so the caller sets the default first.
Dims dimsFromArgs(std::vector<Value> &args, const char *fname, ClassId *cls)
{
    if (!args.empty() && args.back().isChar()) {
        std::string name = args.back().text();
        ClassId c;
        // With a null cls any trailing text is refused, which is how repmat rules out a class
        // name. Elsewhere only numeric classes and logical pass.
        if (!cls || !classFromName(name, c) || !(isNumericClass(c) || c == ClassId::Logical))
            raise(std::string(fname) + ": '" + name + "' is not a class it can make.");
        *cls = c;
        args.pop_back();
    }
    // No sizes at all mean a single element.
    if (args.empty()) return Dims(1, 1);
    Dims d;
    if (args.size() == 1) {
        Value v = toFull(args[0]);
        if (!(v.isNumeric() || v.isLogical())) raise(std::string(fname) + ": sizes must be numbers.");
        if (v.numel() == 1) {
            uint64_t n = dimSize(v.scalarValue(), fname);
            // One number makes a square: zeros(3) is 3 by 3.
            return Dims(n, n);
        }
        // A single element has returned above, so this refuses an empty vector and one longer than
        // Dims can hold.
        if (v.numel() > Dims::kMax || v.numel() < 1)
            raise(std::string(fname) + ": a size vector needs 1 to 4 elements.");
        d.count = static_cast<uint8_t>(std::max<uint64_t>(2, v.numel()));
        for (uint64_t k = 0; k < v.numel(); ++k) d.size[k] = dimSize(v.elementAsDouble(k), fname);
    } else {
        if (args.size() > Dims::kMax) raise("Arrays of more than 4 dimensions are not supported.");
        d.count = static_cast<uint8_t>(args.size());
        for (size_t k = 0; k < args.size(); ++k) d.size[k] = dimSize(argScalar(args, k, fname), fname);
    }
    d.trim();
    if (d.numel() > (1ull << 31)) raise(std::string(fname) + ": the requested array is too large.");
    return d;
}

namespace {

// Zero needs no second pass, since the array starts out zeroed.
Value filled(const Dims &d, ClassId cls, double v)
{
    Value r = Value::zeros(d, cls);
    if (v != 0)
        for (uint64_t k = 0; k < r.numel(); ++k) storeElement(cls, r.data(), k, v);
    return r;
}

// The lambda keeps the name as a bare pointer for as long as the entry lives, so pass a string
// literal or other text that lasts as long.
void filler(const char *name, double v)
{
    registerBuiltin(name, [name, v](Context &, Args &args, int) -> Results {
        ClassId cls = ClassId::Double;
        // A statement of its own, because it may change cls, which the next line reads.
        Dims d = dimsFromArgs(args, name, &cls);
        return {filled(d, cls, v)};
    });
}

Results eye(Context &, Args &args, int)
{
    ClassId cls = ClassId::Double;
    Dims d = dimsFromArgs(args, "eye", &cls);
    if (d.count > 2) raise("eye: only 2-D identity matrices exist.");
    Value r = Value::zeros(d, cls);
    // Storage runs down the columns, so row k of column k lies at k + k * rows: with 3 rows the
    // ones go to 0, 4 and 8. The smaller size ends the loop, which leaves the rest of a
    // rectangular result zero.
    for (uint64_t k = 0; k < std::min(d.size[0], d.size[1]); ++k) storeElement(cls, r.data(), k + k * d.size[0], 1);
    return {r};
}

Results linspace(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "linspace");
    double a = argScalar(args, 0, "linspace"), b = argScalar(args, 1, "linspace");
    // A fractional count is rounded down, and dimSize then makes a negative one 0, which gives a 1
    // by 0 row.
    double nd = args.size() == 3 ? std::floor(argScalar(args, 2, "linspace")) : 100;
    uint64_t n = dimSize(nd, "linspace");
    Value r = Value::matrix(1, n);
    // A single point is the end value b, which also avoids dividing by n - 1 = 0. For linspace(0,
    // 1, 5) the point at k = 1 is 0 + 1 * 1 / 4 = 0.25.
    for (uint64_t k = 0; k < n; ++k)
        r.re()[k] = n == 1 ? b : a + (b - a) * static_cast<double>(k) / static_cast<double>(n - 1);
    return {r};
}

Results reshape(Context &, Args &args, int)
{
    if (args.size() < 2) raise("reshape: not enough arguments.");
    Value v = args[0];
    Dims d;
    int unknown = -1;
    std::vector<double> sizes;
    if (args.size() == 2) {
        Value s = toFull(args[1]);
        for (uint64_t k = 0; k < s.numel(); ++k) sizes.push_back(s.elementAsDouble(k));
    } else {
        for (size_t k = 1; k < args.size(); ++k) {
            if (args[k].isEmpty()) {
                if (unknown >= 0) raise("reshape: only one size may be left open with [].");
                unknown = static_cast<int>(k - 1);
                // The open size counts as 1 for now, so that the product of all sizes is the
                // product of the known ones.
                sizes.push_back(1);
            } else {
                sizes.push_back(argScalar(args, k, "reshape"));
            }
        }
    }
    if (sizes.size() < 2 || sizes.size() > Dims::kMax) raise("reshape: the size needs 2 to 4 elements.");
    d.count = static_cast<uint8_t>(sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) d.size[k] = dimSize(sizes[k], "reshape");
    if (unknown >= 0) {
        uint64_t rest = d.numel();
        // Testing for 0 first keeps the remainder from dividing by zero. With 12 elements and
        // sizes 3 and [], rest is 3 and the open size becomes 4; with 5 and [], 12 % 5 is 2 and
        // the call fails.
        if (rest == 0 || v.numel() % rest) raise("reshape: the size cannot be made to fit " + v.dims().text() + ".");
        d.size[unknown] = v.numel() / rest;
    }
    // The sparse form is given up here, so the result is a full array.
    if (v.isSparse()) v = toFull(v);
    if (!v.reshape(d))
        raise("reshape: " + std::to_string(v.numel()) + " elements cannot be arranged as " + d.text() + ".");
    return {v};
}

Results repmat(Context &, Args &args, int)
{
    if (args.size() < 2) raise("repmat: not enough arguments.");
    Value v = args[0];
    Args counts(args.begin() + 1, args.end());
    // The counts follow the rules of zeros, so repmat(v, 2) means 2 by 2 copies.
    Dims times = dimsFromArgs(counts, "repmat", nullptr);
    Value r = v;
    // Grows the result one dimension at a time, each pass repeating what the last one made. For
    // repmat([1 2], 2, 3) the first pass gives 2 by 2 and the second 2 by 6.
    for (int dim = 0; dim < times.count; ++dim) {
        std::vector<Value> copies(times.size[dim], r);
        // With no copies there is nothing to concatenate, so an empty array is made with size 0
        // along this dimension. It keeps its class unless it was a cell or a struct, which become
        // double. Later dimensions still apply to it.
        if (copies.empty()) {
            Dims e = r.dims();
            if (dim >= e.count) e.count = static_cast<uint8_t>(dim + 1);
            e.size[dim] = 0;
            r = Value::zeros(e, r.isCell() || r.isStruct() ? ClassId::Double : r.classId());
            continue;
        }
        r = concatenate(copies, dim);
    }
    return {r};
}

// The defaults mean every nonzero element, searched from the start.
struct FindLimit {
    uint64_t count = UINT64_MAX;
    bool fromEnd = false;
};

// find(x, n) and find(x, n, 'first' | 'last').
FindLimit findLimit(const Args &args)
{
    FindLimit limit;
    if (args.size() >= 2) {
        double n = argScalar(args, 1, "find");
        // Written as a negated test so that NaN fails it too. Infinity passes and means no limit.
        if (!(n >= 1) || n != std::floor(n)) raise("find: the number of results must be a positive integer.");
        // The bound lies just under 2^64, about 1.845e19, so the cast is never given a value that
        // does not fit.
        limit.count = n >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(n);
    }
    if (args.size() == 3) {
        std::string direction = argText(args, 2, "find");
        if (direction != "first" && direction != "last") raise("find: the direction must be 'first' or 'last'.");
        limit.fromEnd = direction == "last";
    }
    return limit;
}

// Gives 0-based linear positions, always ascending. Searching from the end stops as soon as enough
// are found: for [5 0 7 9] and the last 2 it meets 3, then 2, and the reversal returns 2, 3.
std::vector<uint64_t> nonzeroPositions(const Value &v, const FindLimit &limit)
{
    std::vector<uint64_t> at;
    uint64_t n = v.numel();
    for (uint64_t j = 0; j < n && at.size() < limit.count; ++j) {
        uint64_t k = limit.fromEnd ? n - 1 - j : j;
        // Either part of a complex number is enough, and NaN counts as nonzero.
        if (v.elementAsDouble(k) != 0 || v.imagAsDouble(k) != 0) at.push_back(k);
    }
    if (limit.fromEnd) std::reverse(at.begin(), at.end());
    return at;
}

// A row for a row vector, a column otherwise.
Value positionsShaped(const Value &v, size_t count)
{
    bool row = v.rows() == 1 && v.dims().count == 2;
    // A 0 by 0 input gives a default Value instead of a column with no rows.
    if (count == 0 && v.dims().count == 2 && v.rows() == 0 && v.cols() == 0) return Value();
    return Value::matrix(row ? 1 : count, row ? count : 1);
}

Results find(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 3, "find");
    Value v = toFull(args[0]);
    if (v.isCell() || v.isStruct()) raise(std::string("find: the argument must be numeric, not ") + v.className() + ".");
    std::vector<uint64_t> at = nonzeroPositions(v, findLimit(args));
    if (nargout <= 1) {
        Value r = positionsShaped(v, at.size());
        // Positions become 1-based here, as the language counts.
        for (size_t k = 0; k < at.size(); ++k) r.re()[k] = static_cast<double>(at[k] + 1);
        return {r};
    }
    Value r = positionsShaped(v, at.size()), c = positionsShaped(v, at.size());
    Value values = Value::zeros(r.dims(), v.classId(), v.isComplex());
    // Keeps the divisor from being 0 when the array has no rows.
    uint64_t m = v.rows() ? v.rows() : 1;
    for (size_t k = 0; k < at.size(); ++k) {
        r.re()[k] = static_cast<double>(at[k] % m + 1);
        // Columns count on through later pages: in a 2 by 2 by 2 array position 5 is row 5 % 2 + 1
        // = 2 and column 5 / 2 + 1 = 3.
        c.re()[k] = static_cast<double>(at[k] / m + 1);
        storeElement(v.classId(), values.data(), k, v.elementAsDouble(at[k]));
        if (v.isComplex()) storeElement(v.classId(), values.imagData(), k, v.imagAsDouble(at[k]));
    }
    return {r, c, values};
}

struct SortRequest {
    int dim = 0;
    bool descending = false;
};

// sort(x), sort(x, dim), sort(x, mode) and sort(x, dim, mode).
SortRequest sortRequest(const Args &args, const Value &v)
{
    checkArgCount(args, 1, 3, "sort");
    SortRequest r;
    // Text in second place is the mode, as in sort(x, 'descend'); otherwise the mode can only come
    // third.
    size_t modeAt = args.size() >= 2 && args[1].isChar() ? 1 : 2;
    // When no dimension is given, the index passed is args.size(), one past the last argument.
    r.dim = dimArgument(args, modeAt == 1 ? args.size() : 1, "sort", v);
    if (args.size() > modeAt) {
        std::string mode = argText(args, modeAt, "sort");
        if (mode != "ascend" && mode != "descend") raise("sort: the mode must be 'ascend' or 'descend'.");
        r.descending = mode == "descend";
    } else if (args.size() == 3) {
        raise("sort: the mode must be 'ascend' or 'descend'.");
    }
    return r;
}

// The positions of one line in sorted order; `before` says whether the
// element at a goes before the one at b going up (stable, so ties keep
// their order either way).
template <class Before>
std::vector<uint64_t> sortedLine(const DimLayout &l, uint64_t line, bool descending, Before before)
{
    // These are linear positions in the whole array, not places within the line, so the comparison
    // can use them directly.
    std::vector<uint64_t> order(l.length);
    for (uint64_t k = 0; k < l.length; ++k) order[k] = l.first(line) + k * l.stride;
    // Going down swaps the operands instead of negating the result. A negated test would call
    // equal elements ordered both ways, which std::stable_sort does not allow.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return descending ? before(b, a) : before(a, b); });
    return order;
}

Results sortValues(Context &, Args &args, int nargout)
{
    // A call without arguments gets a default Value, so that the count check in sortRequest can
    // report it.
    Value v = toFull(args.empty() ? Value() : args[0]);
    SortRequest req = sortRequest(args, v);
    bool text = v.isCell() && isTextCell(v);
    if (!text && (!(v.isNumeric() || v.isLogical() || v.isChar()) || v.isComplex()))
        raise("sort: the argument must be real numbers, text or a cell of text.");
    // Texts are fetched once, indexed by linear position, instead of at each comparison.
    std::vector<std::string> words;
    if (text)
        for (uint64_t k = 0; k < v.numel(); ++k) words.push_back(v.item(k).text());
    DimLayout l = layoutAlong(v, req.dim);
    Value out = v, idx = Value::zeros(v.dims());
    // out starts as a copy of v and may share its storage. Without this, writing sorted elements
    // would overwrite values that v still has to supply.
    out.makeUnique();
    for (uint64_t line = 0; line < l.lines(); ++line) {
        std::vector<uint64_t> order =
            text ? sortedLine(l, line, req.descending, [&](uint64_t a, uint64_t b) { return words[a] < words[b]; })
                 : sortedLine(l, line, req.descending, [&](uint64_t a, uint64_t b) {
                       // NaN sorts above every number: last going up, first going down.
                       double x = v.elementAsDouble(a), y = v.elementAsDouble(b);
                       // A plain x < y is false both ways for NaN, making it look equal to every
                       // number and breaking the order the sort relies on.
                       return std::isnan(y) ? !std::isnan(x) : x < y;
                   });
        for (uint64_t k = 0; k < l.length; ++k) {
            uint64_t at = l.first(line) + k * l.stride;
            if (text)
                out.item(at) = v.item(order[k]);
            else
                storeElement(out.classId(), out.data(), at, v.elementAsDouble(order[k]));
            // Turns a linear position back into a 1-based place in its line. For the second row of
            // a 2 by 3 matrix, with first 1 and stride 2, position 5 gives (5 - 1) / 2 + 1 = 3.
            idx.re()[at] = static_cast<double>((order[k] - l.first(line)) / l.stride + 1);
        }
    }
    if (nargout >= 2) return {out, idx};
    return {out};
}

Results catValues(Context &, Args &args, int)
{
    if (args.empty()) raise("cat: not enough arguments.");
    double dim = argScalar(args, 0, "cat");
    // NaN passes the two range tests but fails the last one, since it differs from itself.
    if (dim < 1 || dim > Dims::kMax || dim != std::floor(dim)) raise("cat: the dimension must be 1 to 4.");
    return {concatenate(Args(args.begin() + 1, args.end()), static_cast<int>(dim) - 1)};
}

}  // namespace

void registerArrayBuiltins()
{
    filler("zeros", 0);
    filler("ones", 1);
    registerBuiltin("eye", eye);
    registerBuiltin("linspace", linspace);
    registerBuiltin("reshape", reshape);
    registerBuiltin("repmat", repmat);
    registerBuiltin("find", find);
    registerBuiltin("sort", sortValues);
    registerBuiltin("cat", catValues);
    // concatenate counts dimensions from 0, so horzcat is cat(2, ...) and vertcat is cat(1, ...).
    registerBuiltin("horzcat", [](Context &, Args &args, int) -> Results { return {concatenate(args, 1)}; });
    registerBuiltin("vertcat", [](Context &, Args &args, int) -> Results { return {concatenate(args, 0)}; });
}

}  // namespace lang
