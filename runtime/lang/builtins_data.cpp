// Structs, cells and sparse storage.
#include <algorithm>
#include <cmath>
#include <map>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "names.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// struct('a', 1, 'b', {x, y}): a cell value makes one record per cell.
Results makeStruct(Context &, Args &args, int)
{
    // struct([]) is the empty struct array; struct(s) is s.
    if (args.size() == 1 && args[0].isEmpty() && args[0].isDouble()) return {Value::structArray(Dims(0, 0), {})};
    if (args.size() == 1 && args[0].isStruct()) return {args[0]};
    // An even count includes none at all: struct() goes on to give one record without fields. A
    // lone argument that neither line above took is refused here.
    if (args.size() % 2) raise("struct: field names and values must come in pairs.");
    Dims dims(1, 1);
    bool sized = false;
    std::vector<std::string> names;
    for (size_t k = 0; k < args.size(); k += 2) {
        std::string name = argText(args, k, "struct");
        if (!isValidName(name)) raise("struct: '" + name + "' is not a valid field name.");
        if (std::find(names.begin(), names.end(), name) != names.end())
            raise("struct: the field '" + name + "' is given twice.");
        names.push_back(name);
        const Value &v = args[k + 1];
        if (v.isCell() && v.numel() != 1) {
            // The first cell that does not hold exactly one item fixes the size of the result, and
            // later ones must match it in shape, not just in count: {1, 2} and {1; 2} do not go
            // together. A one-item cell takes no part in this, and an empty cell makes the whole
            // result empty.
            if (sized && !(v.dims() == dims)) raise("struct: the cell values must all have the same size.");
            dims = v.dims();
            sized = true;
        }
    }
    // This waits until all pairs are read, since a cell in the last pair can still set the size.
    // With struct('a', 1, 'b', {2, 3}) dims ends as 1-by-2: both records get a = 1, and b is 2 in
    // the first and 3 in the second.
    Value s = Value::structArray(dims, names);
    for (size_t f = 0; f < names.size(); ++f) {
        // The loop above pushed one name per pair, so the value of field f is argument 2f + 1. A
        // one-item cell is unwrapped and its item 0 repeated in each record, which is how a field
        // can be given a cell as its value: wrap it in another cell.
        const Value &v = args[2 * f + 1];
        for (uint64_t r = 0; r < s.numel(); ++r)
            s.field(r, static_cast<int>(f)) = v.isCell() ? v.item(v.numel() == 1 ? 0 : r) : v;
    }
    return {s};
}

Value namesAsCell(const std::vector<std::string> &names)
{
    // One name per row, so a struct without fields gives a 0-by-1 cell.
    Value c = Value::cell(Dims(names.size(), 1));
    for (size_t k = 0; k < names.size(); ++k) c.item(k) = Value::string(names[k]);
    return c;
}

Results fieldnames(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "fieldnames");
    if (!args[0].isStruct()) raise(std::string("fieldnames: the argument must be a struct, not ") + args[0].className() + ".");
    return {namesAsCell(args[0].fieldNames())};
}

Results isfield(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "isfield");
    const Value &s = args[0], &n = args[1];
    // A cell of names gets an answer per item, in the shape of the cell. A first argument that is
    // no struct, or a name that is not text, answers false instead of raising, and the && order
    // keeps fieldIndex() and text() from being called on such values.
    if (n.isCell()) {
        Value r = Value::zeros(n.dims(), ClassId::Logical);
        for (uint64_t k = 0; k < n.numel(); ++k)
            r.as<uint8_t>()[k] = s.isStruct() && n.item(k).isChar() && s.fieldIndex(n.item(k).text()) >= 0;
        return {r};
    }
    return {Value::logical(s.isStruct() && n.isChar() && s.fieldIndex(n.text()) >= 0)};
}

Results rmfield(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "rmfield");
    Value s = args[0];
    if (!s.isStruct()) raise("rmfield: the first argument must be a struct.");
    std::string name = argText(args, 1, "rmfield");
    int f = s.fieldIndex(name);
    // fieldIndex() reports an absent name as a negative number, which must be stopped here before
    // it is used as a position in removeField().
    if (f < 0) raise("rmfield: there is no field '" + name + "'.");
    s.removeField(f);
    return {s};
}

// The order orderfields puts fields in: sorted (by character code), that
// of a cell of names or of another struct's fields, or a permutation.
std::vector<size_t> fieldOrder(const Value &s, const Args &args)
{
    const std::vector<std::string> &names = s.fieldNames();
    // order[k] is the zero-based position in s of the field that goes to place k. It starts as the
    // identity so that the sort below has all positions to move about.
    std::vector<size_t> order(names.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    if (args.size() == 1) {
        // The positions are sorted by the names they stand for, not the names themselves, so the
        // caller can still find the old place of each field. Fields b, a, C give {2, 1, 0}, as
        // capitals come before small letters.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
        return order;
    }
    const Value &how = args[1];
    if (how.isStruct() || isTextCell(how)) {
        // A struct supplies its field names at once and the loop below is skipped; for a cell the
        // list starts empty and that loop fills it.
        std::vector<std::string> wanted = how.isStruct() ? how.fieldNames() : std::vector<std::string>{};
        for (uint64_t k = 0; !how.isStruct() && k < how.numel(); ++k) wanted.push_back(how.item(k).text());
        if (wanted.size() != names.size()) raise("orderfields: the new order must name every field once.");
        for (size_t k = 0; k < wanted.size(); ++k) {
            int f = s.fieldIndex(wanted[k]);
            if (f < 0) raise("orderfields: the struct has no field '" + wanted[k] + "'.");
            order[k] = static_cast<size_t>(f);
        }
    } else {
        std::vector<double> v = argDoubles(args, 1, "orderfields");
        if (v.size() != names.size()) raise("orderfields: the permutation must have one number per field.");
        for (size_t k = 0; k < v.size(); ++k) {
            // The range is tested while the number is still a double, because 0 would wrap round
            // when 1 is taken from it as an unsigned value. NaN passes the two comparisons but
            // fails the last test, since it is unequal to itself.
            if (v[k] < 1 || v[k] > static_cast<double>(names.size()) || v[k] != std::floor(v[k]))
                raise("orderfields: the permutation must hold the numbers 1 to " + std::to_string(names.size()) + ".");
            order[k] = static_cast<size_t>(v[k]) - 1;
        }
    }
    // The count and range tests above still let a repeat through: for two fields, [1 1] gives
    // order {0, 0}, which would lose the second field. With the right count and no repeats, the
    // order must be a permutation. The check sorts a copy, because order itself has to keep its
    // sequence.
    std::vector<size_t> seen = order;
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) raise("orderfields: the new order must name every field once.");
    return order;
}

// [t, perm] = orderfields(s [, order]): t(k) holds field perm(k) of s.
Results orderfields(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "orderfields");
    const Value &s = args[0];
    if (!s.isStruct()) raise(std::string("orderfields: the first argument must be a struct, not ") + s.className() + ".");
    std::vector<size_t> order = fieldOrder(s, args);
    std::vector<std::string> names;
    for (size_t f : order) names.push_back(s.fieldNames()[f]);
    Value t = Value::structArray(s.dims(), names);
    Value perm = Value::zeros(Dims(order.size(), 1));
    for (size_t k = 0; k < order.size(); ++k) {
        // The permutation is handed out counting from 1, while order counts from 0. The fields of
        // t were named in this same sequence, so place k in t and order[k] in s carry the same
        // name.
        perm.re()[k] = static_cast<double>(order[k] + 1);
        for (uint64_t r = 0; r < s.numel(); ++r) t.field(r, static_cast<int>(k)) = s.field(r, static_cast<int>(order[k]));
    }
    return askedResults({t, perm}, nargout);
}

Results cellOf(Context &, Args &args, int) { return {Value::cell(dimsFromArgs(args, "cell", nullptr))}; }

// sparse(A), sparse(m, n), sparse(i, j, v [, m, n]): repeated positions add up.
Results sparseOf(Context &, Args &args, int)
{
    if (args.size() == 1) return {toSparse(args[0])};
    if (args.size() == 2) {
        double m = argScalar(args, 0, "sparse"), n = argScalar(args, 1, "sparse");
        // The limits are checked before the conversion below, because casting a negative or
        // oversized double to an unsigned integer is undefined.
        if (m < 0 || n < 0 || m > 2e9 || n > 2e9) raise("sparse: the sizes must be non-negative.");
        return {Value::sparse(static_cast<uint64_t>(m), static_cast<uint64_t>(n), 0)};
    }
    if (args.size() != 3 && args.size() != 5) raise("sparse: give A, (m, n), (i, j, v) or (i, j, v, m, n).");
    Value iv = toFull(args[0]), jv = toFull(args[1]), vv = toFull(args[2]);
    // The longest of the three sets the number of entries, and one with a single element is
    // repeated for them all, so sparse([1 2 3], 1, 5) puts 5 in three rows of column 1. An empty
    // one beside a non-empty one is refused, while three empty ones give count 0.
    uint64_t count = std::max({iv.numel(), jv.numel(), vv.numel()});
    for (const Value *v : {&iv, &jv, &vv})
        if (v->numel() != count && v->numel() != 1) raise("sparse: i, j and v must have the same length.");
    // The key is (column, row), in that order, so walking the map visits entries column by column
    // with rows ascending, as the compressed arrays filled below require. The value holds the real
    // and imaginary sums.
    std::map<std::pair<uint64_t, uint64_t>, std::pair<double, double>> entries;
    uint64_t m = 0, n = 0;
    for (uint64_t k = 0; k < count; ++k) {
        double i = iv.elementAsDouble(iv.numel() == 1 ? 0 : k), j = jv.elementAsDouble(jv.numel() == 1 ? 0 : k);
        if (i < 1 || j < 1 || i != std::floor(i) || j != std::floor(j) || i > 2e9 || j > 2e9)
            raise("sparse: positions must be positive integers.");
        uint64_t r = static_cast<uint64_t>(i) - 1, c = static_cast<uint64_t>(j) - 1;
        // The size grows to cover the largest position seen, including positions whose value turns
        // out to be zero. It is the final size when none is given, and the least one allowed when
        // it is.
        m = std::max(m, r + 1);
        n = std::max(n, c + 1);
        uint64_t at = vv.numel() == 1 ? 0 : k;
        // operator[] starts a new position at (0, 0), so the first value and any repeats can be
        // added in the same way.
        auto &e = entries[{c, r}];
        e.first += vv.elementAsDouble(at);
        e.second += vv.imagAsDouble(at);
    }
    if (args.size() == 5) {
        double mm = argScalar(args, 3, "sparse"), nn = argScalar(args, 4, "sparse");
        if (mm < m || nn < n || mm > 2e9 || nn > 2e9) raise("sparse: a position lies outside the given size.");
        m = static_cast<uint64_t>(mm);
        n = static_cast<uint64_t>(nn);
    }
    // Sums that are zero, whether given so or cancelled out as with 2 and -2, are not stored. They
    // are counted out first because the storage is sized by nnz, and the filling loop must skip by
    // the same test to stay within it.
    uint64_t nnz = 0;
    for (const auto &[pos, v] : entries)
        if (v.first != 0 || v.second != 0) ++nnz;
    Value s = Value::sparse(m, n, nnz, vv.isComplex());
    uint64_t at = 0;
    for (const auto &[pos, v] : entries) {
        if (v.first == 0 && v.second == 0) continue;
        s.ir()[at] = pos.second;
        s.re()[at] = v.first;
        if (vv.isComplex()) s.im()[at] = v.second;
        ++at;
        // jc()[c] is the number of entries stored before column c, so each entry raises the count
        // for all later columns, and later entries overwrite it. For i = [1 3 1], j = [1 2 1], v =
        // [5 7 2] the sums are 7 at (1,1) and 7 at (3,2); the first entry sets jc to 0, 1, 1 and
        // the second makes it 0, 1, 2. jc()[0] is not written here, nor is any of jc when there
        // are no entries, so this relies on them starting at zero.
        for (uint64_t c = pos.first + 1; c <= n; ++c) s.jc()[c] = at;
    }
    return {s};
}

Results nnz(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "nnz");
    Value v = toFull(args[0]);
    uint64_t count = 0;
    // An element counts when either part is nonzero, so a purely imaginary number counts, and so
    // does NaN, which compares unequal to 0.
    for (uint64_t k = 0; k < v.numel(); ++k) count += v.elementAsDouble(k) != 0 || v.imagAsDouble(k) != 0;
    return {Value::scalar(static_cast<double>(count))};
}

}  // namespace

void registerDataBuiltins()
{
    // Some functions here are named apart from the builtin they serve; struct, for one, is a
    // keyword in C++.
    registerBuiltin("struct", makeStruct);
    registerBuiltin("fieldnames", fieldnames);
    registerBuiltin("isfield", isfield);
    registerBuiltin("rmfield", rmfield);
    registerBuiltin("orderfields", orderfields);
    registerBuiltin("cell", cellOf);
    registerBuiltin("sparse", sparseOf);
    registerBuiltin("full", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, "full");
        return {toFull(args[0])};
    });
    registerBuiltin("nnz", nnz);
}

}  // namespace lang
