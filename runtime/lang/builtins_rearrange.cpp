// Rearranging arrays of any class: flips, circular shifts, permuted and
// squeezed dimensions, rows sorted by columns; and magic squares.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "dim_layout.h"
#include "indexing.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Subscripts = std::array<uint64_t, Dims::kMax>;

// Splits a 0-based linear position into one subscript per dimension, first dimension fastest:
// position 5 in a 2x3 array gives 5 % 2 = 1, then 5 / 2 = 2, so the subscripts are (1, 2).
Subscripts subscriptsOf(uint64_t k, const Dims &d)
{
    Subscripts s{};
    for (int j = 0; j < Dims::kMax; ++j) {
        // A length of 0 is taken as 1, since the remainder and the division below would otherwise
        // divide by zero.
        uint64_t n = d[j] ? d[j] : 1;
        s[j] = k % n;
        k /= n;
    }
    return s;
}

// The inverse of subscriptsOf for the same dimensions: (1, 2) in a 2x3 array gives 1 * 1 + 2 * 2 =
// 5. Each subscript must be below its dimension's length, or the sum lands on another element.
uint64_t linearOf(const Subscripts &s, const Dims &d)
{
    uint64_t k = 0, stride = 1;
    for (int j = 0; j < Dims::kMax; ++j) {
        k += s[j] * stride;
        stride *= d[j];
    }
    return k;
}

// The elements of v at the 0-based positions `from`, arranged as `dims`:
// indexing does the copying, so every class (cells and structs too) works.
Value gather(const Value &v, const std::vector<uint64_t> &from, const Dims &dims)
{
    Value index = Value::matrix(from.size(), 1);
    // Language indices start at 1 and are held as doubles, hence the + 1 and the cast.
    for (size_t k = 0; k < from.size(); ++k) index.re()[k] = static_cast<double>(from[k] + 1);
    Value r = indexGet(v.isSparse() ? toFull(v) : v, {index});
    // The index is one long column, so the shape has to be set afterwards; dims must hold exactly
    // from.size() elements.
    r.reshape(dims);
    return r;
}

// Each element's source when subscript `dim` is mapped by `mapSub`.
template <class F> Value remapAlong(const Value &v, int dim, F mapSub)
{
    // The table is filled from the destination's side: entry k says where result element k is read
    // from. mapSub therefore turns a destination subscript into a source subscript, and must
    // return a value below the length it is given.
    std::vector<uint64_t> from(v.numel());
    for (uint64_t k = 0; k < v.numel(); ++k) {
        Subscripts s = subscriptsOf(k, v.dims());
        s[dim] = mapSub(s[dim], v.dims()[dim]);
        from[k] = linearOf(s, v.dims());
    }
    return gather(v, from, v.dims());
}

// Reversal is its own inverse, so it makes no difference that the mapping runs from destination to
// source. With n = 4 the subscripts 0, 1, 2, 3 read from 3, 2, 1, 0.
Value flipped(const Value &v, int dim)
{
    return remapAlong(v, dim, [](uint64_t s, uint64_t n) { return n - 1 - s; });
}

// Reads a 1-based dimension from argument k and returns it 0-based, as remapAlong and Dims expect.
int dimFrom(const Args &args, size_t k, const char *fname)
{
    double d = argScalar(args, k, fname);
    // NaN passes both range tests but differs from its own floor, so it is refused here too,
    // before the cast to int.
    if (d < 1 || d != std::floor(d) || d > Dims::kMax) raise(std::string(fname) + ": the dimension must be 1 to 4.");
    return static_cast<int>(d) - 1;
}

Results flip(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "flip");
    const Value &v = args[0];
    return {flipped(v, args.size() == 2 ? dimFrom(args, 1, "flip") : defaultDim(v))};
}

// Registers a flip whose dimension is fixed by the function's name. The lambda keeps the pointer
// `name`, not a copy of the text, so the caller must pass a string that lives as long as the
// registration, such as a literal.
void fixedFlip(const char *name, int dim)
{
    registerBuiltin(name, [name, dim](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, name);
        if (args[0].dims().count > 2) raise(std::string(name) + ": the argument must be a 2-D array.");
        return {flipped(args[0], dim)};
    });
}

// circshift(A, k) along the first dimension that is not 1, circshift(A, k,
// dim), or circshift(A, [k1 k2 ...]) one shift per dimension.
Results circshift(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "circshift");
    Value v = args[0];
    std::vector<double> shifts = argDoubles(args, 1, "circshift");
    if (shifts.empty() || shifts.size() > Dims::kMax) raise("circshift: give 1 to 4 shifts.");
    // The three call forms are reduced to one list of (0-based dimension, shift) pairs, so the
    // loop below needs no special cases.
    std::vector<std::pair<int, double>> plan;
    if (args.size() == 3) {
        if (shifts.size() != 1) raise("circshift: with a dimension give one shift.");
        plan.push_back({dimFrom(args, 2, "circshift"), shifts[0]});
    } else if (shifts.size() == 1) {
        plan.push_back({defaultDim(v), shifts[0]});
    } else {
        for (size_t k = 0; k < shifts.size(); ++k) plan.push_back({static_cast<int>(k), shifts[k]});
    }
    // Each round shifts the result of the previous one. Shifts along different dimensions do not
    // disturb each other, so their order does not change the outcome.
    for (auto [dim, shift] : plan) {
        // NaN fails the floor test and infinities fail the size test, so the remainder and the
        // cast below get a finite whole number. This comes before the skip for empty dimensions,
        // so a bad shift is an error there as well.
        if (shift != std::floor(shift) || std::fabs(shift) > 9e15) raise("circshift: shifts must be integers.");
        uint64_t n = v.dims()[dim];
        if (n == 0) continue;
        // fmod keeps the sign of the shift, so a negative remainder is brought into 0 to n - 1 by
        // adding n. For n = 5 a shift of 7 becomes 2, and a shift of -1 becomes 4.
        long long s = static_cast<long long>(std::fmod(shift, static_cast<double>(n)));
        uint64_t by = static_cast<uint64_t>(s < 0 ? s + static_cast<long long>(n) : s);
        // Looks backwards from the destination: with len = 5 and by = 2, element 0 is read from (0
        // + 5 - 2) % 5 = 3. Adding len before subtracting keeps the unsigned value from wrapping
        // below zero.
        v = remapAlong(v, dim, [by](uint64_t k, uint64_t len) { return (k + len - by) % len; });
    }
    return {v};
}

// Several subscripts change places at once, so remapAlong does not fit and the source table is
// built here. Dimension k of the result is dimension order(k) of the argument.
Results permute(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "permute");
    const Value &v = args[0];
    std::vector<double> order = argDoubles(args, 1, "permute");
    // The order may be longer than the array's dimension count, up to the maximum, but not
    // shorter, or a dimension would have no place in the result.
    if (order.size() < v.dims().count || order.size() > Dims::kMax)
        raise("permute: the order must name every dimension of the array.");
    std::vector<int> to(order.size());
    std::vector<bool> seen(order.size(), false);
    for (size_t k = 0; k < order.size(); ++k) {
        double d = order[k];
        // The tests run from left to right: the range and whole-number checks must pass before d
        // is cast and used to look into `seen`, which catches repeats.
        if (d < 1 || d > static_cast<double>(order.size()) || d != std::floor(d) || seen[static_cast<size_t>(d) - 1])
            raise("permute: the order must be a permutation of 1 to " + std::to_string(order.size()) + ".");
        seen[static_cast<size_t>(d) - 1] = true;
        to[k] = static_cast<int>(d) - 1;
    }
    Dims out;
    out.count = static_cast<uint8_t>(std::max<size_t>(2, order.size()));
    for (size_t k = 0; k < order.size(); ++k) out.size[k] = v.dims()[to[k]];
    std::vector<uint64_t> from(v.numel());
    for (uint64_t k = 0; k < v.numel(); ++k) {
        Subscripts s = subscriptsOf(k, out), src{};
        // Puts each result subscript back on the dimension it came from. For a 2x3 array and order
        // [2 1] the result is 3x2; its element k = 1 has subscripts (1, 0), which become source
        // (0, 1), position 2.
        for (size_t j = 0; j < order.size(); ++j) src[to[j]] = s[j];
        from[k] = linearOf(src, v.dims());
    }
    out.trim();
    return {gather(v, from, out)};
}

Results squeeze(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "squeeze");
    Value v = args[0];
    // Two-dimensional arrays are returned unchanged, so a 1x5 row stays a row.
    if (v.dims().count <= 2) return {v};
    Dims d;
    // Lengths other than 1 are collected in order and then padded with 1s up to two: 2x1x3 becomes
    // 2x3, and 1x1x5 becomes 5x1. Dimensions of length 1 add nothing to an element's linear
    // position, so a reshape is enough and no element moves.
    d.count = 0;
    for (int k = 0; k < v.dims().count; ++k)
        if (v.dims().size[k] != 1) d.size[d.count++] = v.dims().size[k];
    while (d.count < 2) d.size[d.count++] = 1;
    if (d.count == 2 && v.dims().size[0] == 1 && v.dims().size[1] == 1 && d.size[1] == 1 && d.size[0] != 1)
        d = Dims(d.size[0], 1);
    v.reshape(d);
    return {v};
}

// sortrows(A [, columns]): a negative column sorts that column descending.
Results sortrows(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "sortrows");
    Value a = argNumeric(args, 0, "sortrows");
    if (a.dims().count > 2 || a.isComplex()) raise("sortrows: the argument must be a real 2-D matrix.");
    uint64_t m = a.rows(), n = a.cols();
    std::vector<double> columns;
    if (args.size() == 2) columns = argDoubles(args, 1, "sortrows");
    else
        for (uint64_t j = 0; j < n; ++j) columns.push_back(static_cast<double>(j + 1));
    // Must come before the sort, because the comparison casts these values and uses them as column
    // offsets without further checks. NaN is refused by the floor test.
    for (double c : columns)
        if (c == 0 || c != std::floor(c) || std::fabs(c) > static_cast<double>(n))
            raise("sortrows: each column must be a column number of the matrix, negative for descending.");
    std::vector<uint64_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    // Row numbers are sorted, not the rows themselves, and the stable sort leaves rows that tie on
    // every listed column in their original order.
    std::stable_sort(order.begin(), order.end(), [&](uint64_t x, uint64_t y) {
        for (double c : columns) {
            uint64_t j = static_cast<uint64_t>(std::fabs(c)) - 1;
            double p = a.elementAsDouble(x + j * m), q = a.elementAsDouble(y + j * m);
            // Two NaNs count as a tie, as equal numbers do, and the next column decides. Without
            // this, NaN != NaN would make each of two such rows come before the other in a
            // descending sort.
            if (p == q || (std::isnan(p) && std::isnan(q))) continue;
            // In ascending order NaN comes after the numbers. Ties are gone by now, so negating
            // the answer gives a proper descending order, in which NaN comes first.
            bool pFirst = std::isnan(q) || (!std::isnan(p) && p < q);
            return c > 0 ? pFirst : !pFirst;
        }
        return false;
    });
    std::vector<uint64_t> from(a.numel());
    // The same row order is repeated in each column, which carries whole rows along.
    for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < n; ++j) from[i + j * m] = order[i] + j * m;
    // The second result holds the original 1-based row numbers: sorting the column [3; 1; 2] gives
    // [2; 3; 1].
    Value index = Value::matrix(m, 1);
    for (uint64_t i = 0; i < m; ++i) index.re()[i] = static_cast<double>(order[i] + 1);
    return askedResults({gather(a, from, a.dims()), index}, nargout);
}

// The classic constructions: odd (Siamese), doubly even, and singly even
// from four odd squares with columns exchanged.
std::vector<double> magicSquare(uint64_t n)
{
    std::vector<double> m(n * n, 0);
    auto at = [&](uint64_t i, uint64_t j) -> double & { return m[i + j * n]; };
    if (n % 2 == 1) {
        for (uint64_t i = 0; i < n; ++i)
            for (uint64_t j = 0; j < n; ++j) {
                // Each cell combines two digits in base n, a and b, both 0 to n - 1. For n = 3 the
                // first row has a = 2, 0, 1 and b = 1, 0, 2, giving 8, 1, 6. The n added inside
                // the first sum keeps the unsigned subtraction from going below zero.
                uint64_t a = (i + j + 2 + n - (n + 3) / 2) % n, b = (i + 2 * j + 1) % n;
                at(i, j) = static_cast<double>(n * a + b + 1);
            }
        return m;
    }
    // Order 0 also comes here and returns an empty vector, as the loops do not run.
    if (n % 4 == 0) {
        for (uint64_t i = 0; i < n; ++i)
            for (uint64_t j = 0; j < n; ++j) {
                double v = static_cast<double>(i * n + j + 1);
                // Numbers are laid out row by row and some are replaced by n * n + 1 - v. For n =
                // 4 these are the corners and the middle 2x2 block, so the first row 1, 2, 3, 4
                // becomes 16, 2, 3, 13.
                bool mirrored = ((i + 1) % 4) / 2 == ((j + 1) % 4) / 2;
                at(i, j) = mirrored ? static_cast<double>(n * n + 1) - v : v;
            }
        return m;
    }
    // Here n = 4k + 2, so h = 2k + 1 is odd: the recursive call ends in the odd branch, and k is
    // the middle row of a half.
    uint64_t h = n / 2, k = (n - 2) / 4;
    std::vector<double> q = magicSquare(h);
    for (uint64_t i = 0; i < h; ++i)
        for (uint64_t j = 0; j < h; ++j) {
            double v = q[i + j * h];
            at(i, j) = v;
            at(i + h, j + h) = v + static_cast<double>(h * h);
            at(i, j + h) = v + static_cast<double>(2 * h * h);
            at(i + h, j) = v + static_cast<double>(3 * h * h);
        }
    // The quadrants already give equal column sums but unequal row sums. Exchanging cells between
    // the upper and lower half within a column evens out the rows and leaves the column sums
    // alone.
    for (uint64_t i = 0; i < h; ++i) {
        for (uint64_t j = 0; j < k; ++j) std::swap(at(i, j), at(i + h, j));
        for (uint64_t j = n - k + 1; j < n; ++j) std::swap(at(i, j), at(i + h, j));
    }
    // In the middle row the exchange moves one column to the right: column 0 is swapped back and
    // column k is swapped instead. For n = 6 the first row ends as 35, 1, 6, 26, 19, 24.
    std::swap(at(k, 0), at(k + h, 0));
    std::swap(at(k, k), at(k + h, k));
    return m;
}

Results magic(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "magic");
    double n = argScalar(args, 0, "magic");
    if (n != std::floor(n) || n > 30000) raise("magic: the order must be an integer up to 30000.");
    // Values below 1 become order 0, giving an empty matrix; this also keeps negative numbers out
    // of the cast to unsigned.
    uint64_t order = n < 1 ? 0 : static_cast<uint64_t>(n);
    requireArrayRoom(static_cast<double>(order) * static_cast<double>(order), 16, "magic");
    // No 2x2 magic square exists, and the quadrant construction does not work for n = 2, so this
    // order has a fixed answer.
    if (order == 2) {
        Value r = Value::matrix(2, 2);
        double v[] = {4, 1, 3, 2};  // [4 3; 1 2] by columns
        std::copy(v, v + 4, r.re());
        return {r};
    }
    std::vector<double> m = magicSquare(order);
    Value r = Value::matrix(order, order);
    std::copy(m.begin(), m.end(), r.re());
    return {r};
}

}  // namespace

void registerRearrangeBuiltins()
{
    registerBuiltin("flip", flip);
    // Dimension 1 runs across the columns, so reversing it mirrors left to right; dimension 0 runs
    // down the rows.
    fixedFlip("fliplr", 1);
    fixedFlip("flipud", 0);
    registerBuiltin("circshift", circshift);
    registerBuiltin("permute", permute);
    registerBuiltin("squeeze", squeeze);
    registerBuiltin("sortrows", sortrows);
    registerBuiltin("magic", magic);
}

}  // namespace lang
