// Statistics: median, mode, var, std along a dimension; histograms and
// accumulation by subscripts.
#include <algorithm>
#include <cmath>
#include <map>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "dim_layout.h"
#include "solver_calls.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Reduces real arrays to statistics, either line by line along one dimension or by sorting
// elements into bins and groups. The dimension-wise builtins hand perLine a small function over a
// vector of doubles, and it gathers the lines by stride and stores one number for each; quantiles
// walks the lines itself because it writes several numbers per line. The histogram builtins first
// obtain ascending edges, then place values with binOf. accumarray turns subscripts into linear
// positions and adds the values there, or lets accumulateWith call a function per group. No state
// is kept between calls.
ClassId floatClassOf(const Value &v) { return v.classId() == ClassId::Single ? ClassId::Single : ClassId::Double; }

// Applies `f` to each line along the dimension and writes one number per
// line; a 0x0 input gives NaN, as the statistic of nothing.
template <class F> Value perLine(const Value &v, int dim, ClassId cls, F f)
{
    if (v.dims().count == 2 && v.rows() == 0 && v.cols() == 0) return convertClass(Value::scalar(NAN), cls);
    DimLayout l = layoutAlong(v, dim);
    Value r = Value::zeros(l.result, cls);
    // One buffer serves all lines. It is refilled in full before each call of f, so f may reorder
    // it, as medianOf does.
    std::vector<double> line(l.length);
    for (uint64_t n = 0; n < l.lines(); ++n) {
        uint64_t at = l.first(n);
        for (uint64_t k = 0; k < l.length; ++k) line[k] = v.elementAsDouble(at + k * l.stride);
        storeElement(cls, r.data(), n, f(line));
    }
    return r;
}

// Partly sorts x in place, which is enough to find the middle without ordering the rest. For {4,
// 1, 3, 2}, h is 2 and the element put there is 3; the largest of the two before it is 2, so the
// median is 2.5.
double medianOf(std::vector<double> &x)
{
    if (x.empty()) return NAN;
    // A NaN has to be caught before nth_element, whose ordering by < is not valid with NaN among
    // the numbers.
    for (double d : x)
        if (std::isnan(d)) return NAN;
    size_t h = x.size() / 2;
    std::nth_element(x.begin(), x.begin() + h, x.end());
    double upper = x[h];
    if (x.size() % 2) return upper;
    // nth_element leaves nothing greater than x[h] in front of it, so the other middle value is
    // the maximum of that part.
    double lower = *std::max_element(x.begin(), x.begin() + h);
    // Adding half the difference, rather than halving the sum, keeps two large values of the same
    // sign from overflowing.
    return lower + (upper - lower) / 2;
}

Results median(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "median");
    Value v = argReal(args, 0, "median");
    return {perLine(v, dimArgument(args, 1, "median", v), floatClassOf(v), medianOf)};
}

// The most frequent value, the smallest of those that tie.
std::pair<double, double> modeOf(std::vector<double> x)
{
    // The comparison puts NaN after the numbers; plain < would not be a valid ordering for sort
    // once a NaN is present.
    std::sort(x.begin(), x.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    double best = NAN, bestCount = 0;
    for (size_t k = 0; k < x.size();) {
        size_t e = k;
        while (e < x.size() && x[e] == x[k]) ++e;
        if (e == k) e = k + 1;  // NaN: one of its own
        double count = static_cast<double>(e - k);
        // Only a longer run replaces the best, and runs come in ascending order, so the smallest
        // value wins a tie: {3, 1, 3, 1} gives 1 with count 2. With nothing but NaN the result
        // stays NaN with count 0.
        if (count > bestCount && !std::isnan(x[k])) best = x[k], bestCount = count;
        k = e;
    }
    return {best, bestCount};
}

Results mode(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "mode");
    Value v = argReal(args, 0, "mode");
    int dim = dimArgument(args, 1, "mode", v);
    // The mode is one of the input's own values, so a numeric class is kept; other classes, such
    // as logical, answer in double.
    ClassId cls = isNumericClass(v.classId()) ? v.classId() : ClassId::Double;
    Value m = perLine(v, dim, cls, [](std::vector<double> &x) { return modeOf(x).first; });
    if (nargout < 2) return {m};
    // The counts need a second pass over the lines, since perLine stores one number per line; it
    // is made only when the caller asks for them.
    return {m, perLine(v, dim, ClassId::Double, [](std::vector<double> &x) { return modeOf(x).second; })};
}

// Weight 0 divides by n - 1, weight 1 by n.
double varianceOf(const std::vector<double> &x, double weight)
{
    size_t n = x.size();
    if (n == 0) return NAN;
    // A single element would divide by n - 1 = 0 under weight 0. The answer is 0 for a finite
    // number under either weight, and NaN for Inf or NaN.
    if (n == 1) return std::isfinite(x[0]) ? 0.0 : NAN;
    double mean = 0;
    for (double d : x) mean += d;
    mean /= static_cast<double>(n);
    double ss = 0;
    for (double d : x) ss += (d - mean) * (d - mean);
    return ss / (weight == 1 ? static_cast<double>(n) : static_cast<double>(n - 1));
}

// var(x), var(x, w), var(x, w, dim); std likewise.
Results spread(Args &args, const char *fname, bool root)
{
    checkArgCount(args, 1, 3, fname);
    Value v = argReal(args, 0, fname);
    double weight = 0;
    // An empty second argument leaves the weight at 0, so that a dimension can be given without
    // choosing a weight.
    if (args.size() >= 2 && !args[1].isEmpty()) {
        weight = argScalar(args, 1, fname);
        if (weight != 0 && weight != 1) raise(std::string(fname) + ": the weight must be 0 or 1.");
    }
    return {perLine(v, dimArgument(args, 2, fname, v), floatClassOf(v), [&](std::vector<double> &x) {
        double s = varianceOf(x, weight);
        return root ? std::sqrt(s) : s;
    })};
}

// The bin of x among ascending edges: [e_k, e_k+1), the last edge a bin
// of its own (histc) or closing the last bin (histcounts); -1 outside.
long binOf(double x, const std::vector<double> &edges, bool lastEdgeOwnBin)
{
    // The lookups below rely on x lying between the first and last edge, and NaN would compare
    // false with both, so it is tested by itself.
    if (edges.empty() || std::isnan(x) || x < edges.front() || x > edges.back()) return -1;
    // With edges {0, 1, 2}, x = 2 is in bin 2 for histc and bin 1 for histcounts. The size is cast
    // to long before subtracting, so a single edge without its own bin gives -1, outside, and not
    // a huge unsigned number.
    if (x == edges.back()) return lastEdgeOwnBin ? static_cast<long>(edges.size()) - 1 : static_cast<long>(edges.size()) - 2;
    // upper_bound finds the first edge above x, and the one before it opens the bin: with {0, 1,
    // 2}, x = 1 stops at index 2 and gives bin 1. Of repeated edges the last one therefore takes
    // the value.
    auto it = std::upper_bound(edges.begin(), edges.end(), x);
    return static_cast<long>(it - edges.begin()) - 1;
}

std::vector<double> ascendingEdges(const Args &args, size_t k, const char *fname)
{
    std::vector<double> edges = argDoubles(args, k, fname);
    // Equal neighbours pass. Writing the test as a negated >= also rejects a NaN next to another
    // edge, which a plain < would let through.
    for (size_t j = 1; j < edges.size(); ++j)
        if (!(edges[j] >= edges[j - 1])) raise(std::string(fname) + ": the edges must be ascending.");
    return edges;
}

// [n, bin] = histc(x, edges)
Results histc(Context &, Args &args, int nargout)
{
    checkArgCount(args, 2, 2, "histc");
    Value x = argReal(args, 0, "histc");
    std::vector<double> edges = ascendingEdges(args, 1, "histc");
    bool row = x.rows() == 1;
    // The counts lie along a row when x has one row and down a column otherwise, one per edge; bin
    // has the shape of x.
    Value n = Value::zeros(row ? Dims(1, edges.size()) : Dims(edges.size(), 1)), bin = Value::zeros(x.dims());
    for (uint64_t k = 0; k < x.numel(); ++k) {
        long b = binOf(x.elementAsDouble(k), edges, true);
        // A value outside the edges is not counted, and its entry in bin stays 0, which no real
        // bin uses because they are numbered from 1.
        if (b < 0) continue;
        n.re()[b] += 1;
        bin.re()[k] = static_cast<double>(b + 1);
    }
    return askedResults({n, bin}, nargout);
}

// Bin widths of 1, 2 or 5 times a power of ten, near the width asked for.
double niceWidth(double raw)
{
    // raw must be positive for the logarithm. p is the power of ten at or below it, and the first
    // of 1, 2, 5 or 10 times p that reaches raw is taken, so the width is rounded up: 3.2 gives 5
    // and 0.03 gives 0.05.
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * p) return f * p;
    return 10 * p;
}

// Edges for data alone: Scott's rule of width, rounded to a nice number.
std::vector<double> automaticEdges(const std::vector<double> &data, double bins)
{
    double lo = INFINITY, hi = -INFINITY, sum = 0, ss = 0;
    size_t n = 0;
    // Inf and NaN are left out here and in the sum of squares, as one of them would make the range
    // or the mean useless.
    for (double d : data)
        if (std::isfinite(d)) lo = std::min(lo, d), hi = std::max(hi, d), sum += d, ++n;
    if (n == 0) return {0, 1};
    if (bins > 0) {
        // Equal data has no range to divide, so it is widened by half a unit to each side;
        // otherwise the edges would coincide.
        if (lo == hi) lo -= 0.5, hi += 0.5;
        std::vector<double> e;
        for (double k = 0; k <= bins; ++k) e.push_back(lo + (hi - lo) * k / bins);
        return e;
    }
    double mean = sum / static_cast<double>(n);
    for (double d : data)
        if (std::isfinite(d)) ss += (d - mean) * (d - mean);
    double sd = n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0;
    // For {1, 2, 3, 4} sd is about 1.29, the raw width 3.5 * 1.29 / 1.587, about 2.85, and the
    // nice width 5, so the edges become 0 and 5. Without spread the width is 1.
    double width = sd > 0 ? niceWidth(3.5 * sd / std::cbrt(static_cast<double>(n))) : 1;
    // An outlier can make the range vast compared with the spread, so the width is raised to keep
    // the number of bins around a thousand at most.
    if (hi > lo && (hi - lo) / width > 1000) width = niceWidth((hi - lo) / 1000);
    // The edges are multiples of width. last is at least one width beyond first, so data sitting
    // exactly on one multiple still gets a bin.
    double first = std::floor(lo / width) * width, last = std::max(std::ceil(hi / width) * width, first + width);
    std::vector<double> e;
    // Each edge is computed from k rather than by repeated addition, so rounding errors do not
    // build up, and the half width of slack keeps the last edge from being lost to rounding.
    for (double k = 0; first + k * width <= last + width / 2; ++k) e.push_back(first + k * width);
    return e;
}

// [n, edges] = histcounts(x [, nbins | edges])
Results histcounts(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "histcounts");
    std::vector<double> data = argDoubles(args, 0, "histcounts");
    std::vector<double> edges;
    // More than one number means edges; a single number is a count of bins, and 0 stands for no
    // count given, which lets automaticEdges choose the width.
    if (args.size() == 2 && args[1].numel() > 1) edges = ascendingEdges(args, 1, "histcounts");
    else {
        double bins = args.size() == 2 ? argScalar(args, 1, "histcounts") : 0;
        if (args.size() == 2 && (bins < 1 || bins != std::floor(bins) || bins > 1e6))
            raise("histcounts: the number of bins must be a positive integer.");
        edges = automaticEdges(data, bins);
    }
    // There is one bin fewer than edges. The test keeps the unsigned subtraction from wrapping
    // when there are no edges.
    Value n = Value::zeros(Dims(1, edges.size() > 1 ? edges.size() - 1 : 0));
    for (double d : data) {
        long b = binOf(d, edges, false);
        if (b >= 0 && edges.size() > 1) n.re()[b] += 1;
    }
    return askedResults({n, Value::row(edges)}, nargout);
}

// Reads row i, column j of subs, stored column by column, and returns it still counted from 1. The
// negated comparison also turns NaN away.
uint64_t subscriptAt(const Value &subs, uint64_t i, uint64_t j)
{
    double s = subs.elementAsDouble(i + j * subs.rows());
    if (!(s >= 1) || s != std::floor(s) || s > 2e9) raise("accumarray: subscripts must be positive integers.");
    return static_cast<uint64_t>(s);
}

// The fifth argument, for the elements no subscript reaches (0 when
// absent or []).
double fillValue(const Args &args) { return args.size() >= 5 && !args[4].isEmpty() ? argScalar(args, 4, "accumarray") : 0; }

// One value for each element of the result that subscripts reach: the
// function applied to a column of the values that went there, in the
// order they came; the other elements hold fill.  A function giving 1x1
// cells makes a cell result.
Value accumulateWith(Context &ctx, const Value &fun, const Dims &d, const std::vector<uint64_t> &at, const Value &vals,
                     const Args &args)
{
    // Groups linear positions to the indices of their values. The map keeps the positions
    // ascending, so fun is called in that order, while push_back keeps the members in input order.
    std::map<uint64_t, std::vector<uint64_t>> groups;
    for (uint64_t i = 0; i < at.size(); ++i) groups[at[i]].push_back(i);
    std::vector<std::pair<uint64_t, Value>> results;
    for (auto &[where, members] : groups) {
        Value column = Value::zeros(Dims(members.size(), 1), vals.classId());
        for (size_t k = 0; k < members.size(); ++k)
            storeElement(vals.classId(), column.data(), k, vals.elementAsDouble(vals.numel() == 1 ? 0 : members[k]));
        Value y = callForOne(ctx, fun, {column}, "accumarray");
        bool scalar = y.numel() == 1 && !y.isComplex() && (y.isNumeric() || y.isLogical() || y.isChar() || y.isCell());
        // The results end up either in one cell or in one numeric array, so cells and numbers may
        // not be mixed; each answer is compared with the first.
        if (!scalar || (!results.empty() && y.isCell() != results[0].second.isCell()))
            raise("accumarray: the function must give a real scalar or a 1x1 cell for each subscript, not a " +
                  y.dims().text() + " " + y.className() + " value.");
        results.emplace_back(where, std::move(y));
    }
    if (!results.empty() && results[0].second.isCell()) {
        Value r = Value::cell(d);
        for (auto &[where, y] : results) r.item(where) = y.item(0);
        return r;
    }
    double filler = fillValue(args);
    // The first answer, that of the lowest position reached, sets the class of the whole result.
    // Without subscripts there is no answer to go by, and it is double.
    ClassId cls = results.empty() ? ClassId::Double : results[0].second.classId();
    Value r = Value::zeros(d, cls);
    // The fill goes everywhere first and the answers then overwrite it. A fill of 0 needs no pass,
    // since the array starts as zeros.
    for (uint64_t k = 0; k < r.numel() && filler != 0; ++k) storeElement(cls, r.data(), k, filler);
    for (auto &[where, y] : results) storeElement(cls, r.data(), where, y.scalarValue());
    return r;
}

// accumarray(subs, vals [, sz [, fun [, fill]]]): the values added up at
// their subscripts, or gathered and given to fun.
Results accumarray(Context &ctx, Args &args, int)
{
    checkArgCount(args, 2, 5, "accumarray");
    Value subs = argNumeric(args, 0, "accumarray"), vals = argReal(args, 1, "accumarray");
    // Each row is one subscript: a column of positions, or rows of (i, j, ...).
    bool column = subs.cols() == 1;
    uint64_t count = column ? subs.numel() : subs.rows(), width = column ? 1 : subs.cols();
    if (width > Dims::kMax) raise("accumarray: subscripts may have at most 4 columns.");
    if (vals.numel() != 1 && vals.numel() != count) raise("accumarray: there must be one value per subscript, or one value.");
    Value s = column ? Value::zeros(Dims(count, 1)) : subs;
    if (column)
        for (uint64_t k = 0; k < count; ++k) s.re()[k] = subs.elementAsDouble(k);
    Dims d;
    d.count = static_cast<uint8_t>(std::max<uint64_t>(2, width));
    d.size[0] = 0;
    // Plain positions give a column, so the second size is fixed at 1. With several subscript
    // columns the sizes start at 0 and grow to the largest subscript in each: rows (1, 1) and (3,
    // 2) give 3x2.
    d.size[1] = width == 1 ? 1 : 0;
    for (uint64_t i = 0; i < count; ++i)
        for (uint64_t j = 0; j < width; ++j) d.size[j] = std::max(d.size[j], subscriptAt(s, i, j));
    if (args.size() >= 3 && !args[2].isEmpty()) {
        std::vector<double> sz = argDoubles(args, 2, "accumarray");
        if (sz.size() < width || sz.size() > Dims::kMax) raise("accumarray: the size must cover every subscript column.");
        for (size_t j = 0; j < sz.size(); ++j) {
            // A given size may enlarge the result but not cut off a subscript; dimensions beyond
            // the subscript columns need at least 1. NaN passes the first two tests and fails the
            // last.
            if (sz[j] < (j < width ? static_cast<double>(d.size[j]) : 1) || sz[j] > 2e9 || sz[j] != std::floor(sz[j]))
                raise("accumarray: a subscript lies outside the given size.");
            d.size[j] = static_cast<uint64_t>(sz[j]);
        }
        d.count = static_cast<uint8_t>(std::max<size_t>(2, sz.size()));
    }
    d.trim();
    if (d.numel() > (1ull << 31)) raise("accumarray: the result would be too large.");
    std::vector<uint64_t> at(count);
    for (uint64_t i = 0; i < count; ++i) {
        // Turns the subscripts into a position from 0, first dimension fastest: in a 3x2 result,
        // (3, 2) is (3 - 1) * 1 + (2 - 1) * 3 = 5. The final size must be known by now, as the
        // strides come from it.
        uint64_t stride = 1;
        for (uint64_t j = 0; j < width; ++j) {
            at[i] += (subscriptAt(s, i, j) - 1) * stride;
            stride *= d[static_cast<int>(j)];
        }
    }
    if (args.size() >= 4 && !args[3].isEmpty()) {
        Value fun = handleArgument(args, 3, "accumarray");
        return {accumulateWith(ctx, fun, d, at, vals, args)};
    }
    Value r = Value::zeros(d);
    double filler = fillValue(args);
    if (filler != 0) {
        // The fill must not go where values are added, or it would be part of their sums. Marks
        // are needed because a sum of 0 looks the same as an element not reached.
        std::vector<bool> reached(r.numel(), false);
        for (uint64_t where : at) reached[where] = true;
        for (uint64_t k = 0; k < r.numel(); ++k)
            if (!reached[k]) r.re()[k] = filler;
    }
    // += lets repeated subscripts add up; a single value is used for each subscript, so with the
    // value 1 the result counts occurrences.
    for (uint64_t i = 0; i < count; ++i) r.re()[at[i]] += vals.elementAsDouble(vals.numel() == 1 ? 0 : i);
    return {r};
}

// The quantile of sorted numbers at probability p: the k-th of n stands at
// (k - 0.5) / n, straight lines join them and the ends hold beyond.
double quantileOfSorted(const std::vector<double> &x, double p)
{
    if (x.empty()) return NAN;
    // The position counts from 1: for {10, 20, 30, 40} and p = 0.5 it is 2.5, halfway between the
    // second and third number, which gives 25. For p = 0.1 it is 0.9, before the first, so the
    // answer is 10.
    double at = static_cast<double>(x.size()) * p + 0.5;
    if (at <= 1) return x.front();
    if (at >= static_cast<double>(x.size())) return x.back();
    auto below = static_cast<size_t>(std::floor(at));
    double t = at - static_cast<double>(below);
    return x[below - 1] + t * (x[below] - x[below - 1]);
}

// prctile(x, p, dim) with p in percent, quantile(x, p, dim) with p from 0
// to 1 (or quantile(x, n): n probabilities evenly spaced inside 0..1).
// Along the dimension the result has one element per probability; NaN
// are left out.
Results quantiles(Args &args, const char *fname, double scale)
{
    checkArgCount(args, 2, 3, fname);
    Value v = argReal(args, 0, fname);
    std::vector<double> p = argDoubles(args, 1, fname);
    // Only quantile, with scale 1, reads a lone whole number above 1 as a count: 3 becomes 0.25,
    // 0.5 and 0.75. A lone 1 remains the probability 1, the maximum.
    if (scale == 1 && p.size() == 1 && p[0] > 1 && p[0] == std::floor(p[0]) && p[0] <= 1e6) {
        auto n = static_cast<size_t>(p[0]);
        p.resize(n);
        for (size_t k = 0; k < n; ++k) p[k] = static_cast<double>(k + 1) / static_cast<double>(n + 1);
    } else {
        for (double &q : p) {
            if (!(q >= 0 && q <= scale))
                raise(std::string(fname) + ": the probabilities must lie between 0 and " + (scale == 1 ? "1." : "100."));
            // From here on the probabilities run from 0 to 1 for both builtins.
            q /= scale;
        }
    }
    bool plainEmpty = v.dims().count == 2 && v.rows() == 0 && v.cols() == 0 && args.size() < 3;
    if (plainEmpty) {
        Value r = Value::matrix(1, p.size());
        for (size_t k = 0; k < p.size(); ++k) r.re()[k] = NAN;
        return {r};
    }
    int dim = dimArgument(args, 2, fname, v);
    DimLayout l = layoutAlong(v, dim);
    Dims d = l.result;
    d.size[dim] = p.size();
    ClassId cls = floatClassOf(v);
    requireArrayRoom(static_cast<double>(l.lines()) * static_cast<double>(p.size()), sizeof(double), fname);
    Value r = Value::zeros(d, cls);
    std::vector<double> line;
    for (uint64_t n = 0; n < l.lines(); ++n) {
        line.clear();
        for (uint64_t k = 0; k < l.length; ++k) {
            double x = v.elementAsDouble(l.first(n) + k * l.stride);
            // Lines may differ in length once NaN are dropped; one with nothing left gives NaN for
            // each probability.
            if (!std::isnan(x)) line.push_back(x);
        }
        std::sort(line.begin(), line.end());
        for (size_t k = 0; k < p.size(); ++k)
            storeElement(cls, r.data(), n % l.stride + (k + n / l.stride * p.size()) * l.stride,
                         quantileOfSorted(line, p[k]));
    }
    return {r};
}

}  // namespace

// var and std share spread, which differs only in the final root; prctile and quantile share
// quantiles, where the scale is the upper limit of the probabilities.
void registerStatsBuiltins()
{
    registerBuiltin("median", median);
    registerBuiltin("mode", mode);
    registerBuiltin("var", [](Context &, Args &a, int) { return spread(a, "var", false); });
    registerBuiltin("std", [](Context &, Args &a, int) { return spread(a, "std", true); });
    registerBuiltin("histc", histc);
    registerBuiltin("histcounts", histcounts);
    registerBuiltin("accumarray", accumarray);
    registerBuiltin("prctile", [](Context &, Args &a, int) { return quantiles(a, "prctile", 100); });
    registerBuiltin("quantile", [](Context &, Args &a, int) { return quantiles(a, "quantile", 1); });
}

}  // namespace lang
