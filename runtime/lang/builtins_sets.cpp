// Sets: unique, ismember, setdiff, intersect, union, over numbers (one
// element or one row at a time) and over cells of texts.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The members of a set argument: texts, or numbers in rows of `width`.
struct Members {
    // Selects which store holds the members: `texts` when true, `numbers` otherwise. The other
    // vector stays empty.
    bool text = false;
    // Stays 1 unless 'rows' is asked for, when it is the column count and one member is a whole
    // row.
    uint64_t width = 1;
    std::vector<std::string> texts;
    std::vector<double> numbers;  // member k is numbers[k * width .. +width)
    ClassId cls = ClassId::Double;

    // A matrix with no columns has width 0; dividing by 1 instead gives size 0, since `numbers` is
    // then empty too.
    size_t size() const { return text ? texts.size() : numbers.size() / (width ? width : 1); }
    // NaN sorts last and is never equal to anything, itself included.
    int compare(size_t a, const Members &other, size_t b) const
    {
        // Texts order by their character codes, so upper case comes before lower case in ASCII.
        if (text) return texts[a].compare(other.texts[b]) < 0 ? -1 : texts[a] == other.texts[b] ? 0 : 1;
        // Rows compare column by column and the first difference decides: [1 9] comes before [2
        // 0]. Both sets must have the same width, because this width also indexes into `other`.
        for (uint64_t c = 0; c < width; ++c) {
            double x = numbers[a * width + c], y = other.numbers[b * width + c];
            // NaN has to be handled before `x != y`, which would be true for it while `x < y` is
            // false both ways, and sorting needs a consistent order. "Same set" is judged by the
            // object's address, so comparing a set with a copy of itself makes its NaNs match
            // nothing.
            if (std::isnan(x) || std::isnan(y)) {
                // Within one set NaNs keep their order; across two sets none matches.
                if (std::isnan(x) && std::isnan(y)) return &other != this ? 1 : a < b ? -1 : a > b ? 1 : 0;
                return std::isnan(x) ? 1 : -1;
            }
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }
};

// Turns an argument into members. `asText` is decided by the caller from both arguments, so that a
// char array beside a cell becomes one whole text, while beside numbers it is split into its
// character codes. In text mode `rows` has no effect here.
Members membersOf(const Value &v0, bool asText, bool rows, const char *fname)
{
    Members m;
    if (asText) {
        m.text = true;
        if (v0.isChar()) m.texts.push_back(v0.text());
        else if (!isTextCell(v0)) raise(std::string(fname) + ": a cell argument must hold only texts.");
        else
            for (uint64_t k = 0; k < v0.numel(); ++k) m.texts.push_back(v0.item(k).text());
        return m;
    }
    Value v = toFull(v0);
    if (!(v.isNumeric() || v.isLogical() || v.isChar()) || v.isComplex())
        raise(std::string(fname) + ": the arguments must be real numbers, text or cells of texts.");
    m.cls = v.classId();
    if (rows) {
        if (v.dims().count > 2) raise(std::string(fname) + ": 'rows' needs 2-D matrices.");
        m.width = v.cols();
        // Values are stored column by column, but a member must be contiguous, so the matrix is
        // read row by row: [1 2; 3 4] lies in memory as 1 3 2 4 and becomes 1 2 3 4 with width 2.
        for (uint64_t i = 0; i < v.rows(); ++i)
            for (uint64_t j = 0; j < v.cols(); ++j) m.numbers.push_back(v.elementAsDouble(i + j * v.rows()));
        return m;
    }
    for (uint64_t k = 0; k < v.numel(); ++k) m.numbers.push_back(v.elementAsDouble(k));
    return m;
}

struct Options {
    bool stable = false;
    bool rows = false;
    bool last = false;
};

// Strips trailing option words off `args`, leaving at least `from` arguments. That minimum keeps a
// char array given as data from being read as an option, as in unique('rows'). Callers check the
// argument count afterwards, when the options are gone.
Options optionsOf(Args &args, size_t from, const char *fname)
{
    Options o;
    // Options are taken from the end backwards, so of two opposite ones the one written first
    // wins: 'stable', 'sorted' ends up stable. The first argument that is not text ends the scan.
    while (args.size() > from && args.back().isChar() && args.size() > 1) {
        std::string t = args.back().text();
        if (t == "stable") o.stable = true;
        else if (t == "sorted") o.stable = false;
        else if (t == "rows") o.rows = true;
        else if (t == "last") o.last = true;
        else if (t == "first") o.last = false;
        else if (t == "legacy") {}
        else raise(std::string(fname) + ": '" + t + "' is not an option.");
        args.pop_back();
    }
    return o;
}

// The members at `picked`, as the kind of value the arguments were: a
// cell of texts, a matrix of rows, or a vector (a row when `row`).
Value memberValue(const Members &m, const std::vector<size_t> &picked, bool row)
{
    size_t n = picked.size();
    if (m.text) {
        Value c = Value::cell(row ? Dims(1, n) : Dims(n, 1));
        for (size_t k = 0; k < n; ++k) c.item(k) = Value::string(m.texts[picked[k]]);
        return c;
    }
    // A row vector can hold only members one number wide; otherwise the result has n rows and
    // `width` columns, which for width 1 is a plain column.
    if (m.width != 1 || !row) {
        uint64_t w = m.width;
        Value r = Value::zeros(Dims(n, w), m.cls);
        // Goes back from contiguous members to column-by-column storage: with n = 2, column j = 1
        // of member i = 0 lands at index 2.
        for (size_t i = 0; i < n; ++i)
            for (uint64_t j = 0; j < w; ++j) storeElement(m.cls, r.data(), i + j * n, m.numbers[picked[i] * w + j]);
        return r;
    }
    Value r = Value::zeros(Dims(1, n), m.cls);
    for (size_t k = 0; k < n; ++k) storeElement(m.cls, r.data(), k, m.numbers[picked[k]]);
    return r;
}

// Turns 0-based indexes into the 1-based positions that the language uses.
Value positionColumn(const std::vector<size_t> &positions)
{
    Value r = Value::matrix(positions.size(), 1);
    for (size_t k = 0; k < positions.size(); ++k) r.re()[k] = static_cast<double>(positions[k] + 1);
    return r;
}

// A scalar counts as a row too, and so does a 1-by-0 value.
bool isRowShaped(const Value &v) { return v.dims().count == 2 && v.rows() == 1; }

// Positions of the members grouped by value: each group's first member
// (its last one with `last`), in sorted order or in order of appearance.
struct Grouping {
    std::vector<size_t> representatives;  // one per distinct value
    // Indexes into `representatives`, so the two vectors must be reordered together.
    std::vector<size_t> groupOf;          // for each member, its group
};

// Sorts member indexes rather than members, then cuts the sorted run wherever neighbours differ.
// For [3 1 3] the order is 1, 0, 2, the representatives are 1, 0 and `groupOf` is 1, 0, 1. With
// `last`, the representative of the 3s becomes index 2.
Grouping groupMembers(const Members &m, const Options &o)
{
    std::vector<size_t> order(m.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort must be stable: equal members then stay in order of appearance, so the first one
    // met in a group is the earliest and the final one is the latest.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m.compare(a, m, b) < 0; });
    Grouping g;
    g.groupOf.assign(m.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || m.compare(order[k - 1], m, order[k]) != 0) g.representatives.push_back(order[k]);
        else if (o.last) g.representatives.back() = order[k];
        g.groupOf[order[k]] = g.representatives.size() - 1;
    }
    if (o.stable) {
        // Groups are reordered by their earliest member, even when `last` has made a later one the
        // representative. `rank` maps an old group number to its new one.
        std::vector<size_t> firstSeen(g.representatives.size(), SIZE_MAX), rank(g.representatives.size());
        for (size_t k = 0; k < m.size(); ++k) firstSeen[g.groupOf[k]] = std::min(firstSeen[g.groupOf[k]], k);
        std::vector<size_t> groups(g.representatives.size());
        std::iota(groups.begin(), groups.end(), 0);
        // A plain sort is enough here, because no two groups share their earliest member.
        std::sort(groups.begin(), groups.end(), [&](size_t a, size_t b) { return firstSeen[a] < firstSeen[b]; });
        std::vector<size_t> reps;
        for (size_t k = 0; k < groups.size(); ++k) {
            rank[groups[k]] = k;
            reps.push_back(g.representatives[groups[k]]);
        }
        g.representatives = reps;
        // Renumbers the members to match the new group order. In the [3 1 3] example `groupOf`
        // turns from 1, 0, 1 into 0, 1, 0.
        for (size_t &x : g.groupOf) x = rank[x];
    }
    return g;
}

// One cell is enough to make both arguments texts, since members can be compared only within one
// kind.
bool textArguments(const Value &a, const Value &b)
{
    return a.isCell() || b.isCell();
}

// [C, ia, ic] = unique(A [, 'stable' | 'rows' | 'last' ...])
Results unique(Context &, Args &args, int nargout)
{
    if (args.empty()) raise("unique: not enough arguments.");
    Options o = optionsOf(args, 1, "unique");
    checkArgCount(args, 1, 1, "unique");
    const Value &a = args[0];
    // A char array on its own is handled as single characters; only a cell gives whole texts.
    Members m = membersOf(a, a.isCell(), o.rows, "unique");
    Grouping g = groupMembers(m, o);
    Value c = memberValue(m, g.representatives, !o.rows && isRowShaped(a));
    // A 0-by-0 input is not row shaped and would come back from `memberValue` as 0-by-1, so its
    // shape is restored here.
    if (!m.text && !o.rows && a.dims().count == 2 && a.rows() == 0 && a.cols() == 0) c = Value::zeros(Dims(0, 0), m.cls);
    // Both position columns come from the same grouping, so C(ic) rebuilds the members of A in
    // order, and A(ia) gives C.
    return askedResults({c, positionColumn(g.representatives), positionColumn(g.groupOf)}, nargout);
}

// [tf, loc] = ismember(A, S [, 'rows'])
Results ismember(Context &, Args &args, int nargout)
{
    if (args.size() < 2) raise("ismember: not enough arguments.");
    Options o = optionsOf(args, 2, "ismember");
    checkArgCount(args, 2, 2, "ismember");
    bool text = textArguments(args[0], args[1]);
    Members a = membersOf(args[0], text, o.rows, "ismember"), s = membersOf(args[1], text, o.rows, "ismember");
    // `compare` uses one width for both sets, so unequal widths would make it read the wrong
    // elements of S.
    if (o.rows && a.width != s.width) raise("ismember: with 'rows' both matrices need the same number of columns.");
    // S is searched through sorted indexes, leaving its members in place so that a hit gives its
    // original position directly.
    std::vector<size_t> order(s.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return s.compare(x, s, y) < 0; });
    // A char array among texts is a single member and gets a scalar answer. With 'rows' there is
    // one answer for a row of A; otherwise the answer has the shape of A.
    Dims shape = text && args[0].isChar() ? Dims(1, 1) : o.rows ? Dims(a.size(), 1) : args[0].dims();
    Value tf = Value::zeros(shape, ClassId::Logical), loc = Value::zeros(shape);
    for (size_t k = 0; k < a.size(); ++k) {
        // The first entry not below the key is, thanks to the stable sort, the earliest equal
        // member: for S = [5 2 5] the order is 1, 0, 2, and the key 5 finds index 0, so `loc` is
        // 1.
        auto it = std::lower_bound(order.begin(), order.end(), k,
                                   [&](size_t member, size_t key) { return s.compare(member, a, key) < 0; });
        // The search stops at a larger member or at the end when the key is missing, so equality
        // needs its own test. A NaN key lands on the first NaN of S, if there is one, and fails
        // here.
        if (it != order.end() && s.compare(*it, a, k) == 0) {
            tf.as<uint8_t>()[k] = 1;
            loc.re()[k] = static_cast<double>(*it + 1);
        }
    }
    return askedResults({tf, loc}, nargout);
}

enum class SetOp { Difference, Intersection, Union };

// The distinct members of a (and b) that the operation keeps, with where
// each came from.
Results combine(Args &args, int nargout, const char *fname, SetOp op)
{
    if (args.size() < 2) raise(std::string(fname) + ": not enough arguments.");
    Options o = optionsOf(args, 2, fname);
    checkArgCount(args, 2, 2, fname);
    bool text = textArguments(args[0], args[1]);
    Members a = membersOf(args[0], text, o.rows, fname), b = membersOf(args[1], text, o.rows, fname);
    if (o.rows && a.width != b.width) raise(std::string(fname) + ": with 'rows' both matrices need the same number of columns.");
    // Both sets are joined into one, b after a, so that a single grouping finds duplicates within
    // and between them. NaNs keep separate groups even here: a difference keeps those of a, an
    // intersection has none, and a union has those of both.
    Members all = a;
    all.texts.insert(all.texts.end(), b.texts.begin(), b.texts.end());
    all.numbers.insert(all.numbers.end(), b.numbers.begin(), b.numbers.end());
    Grouping g = groupMembers(all, o);
    size_t groups = g.representatives.size();
    // For a group, the 0-based position of its member in a and in b; SIZE_MAX marks a group with
    // no member on that side.
    std::vector<size_t> inA(groups, SIZE_MAX), inB(groups, SIZE_MAX);
    for (size_t k = 0; k < all.size(); ++k) {
        size_t &slot = k < a.size() ? inA[g.groupOf[k]] : inB[g.groupOf[k]];
        size_t at = k < a.size() ? k : k - a.size();
        // The first occurrence fills the slot and stays, unless `last` lets later ones replace it.
        if (slot == SIZE_MAX || o.last) slot = at;
    }
    std::vector<size_t> kept, fromA, fromB;
    // Walking the representatives gives the result in the grouping's order, sorted or stable. For
    // union([3 1], [2 3]) the kept members are 1, 2, 3, with `ia` = [2; 1] and `ib` = [1].
    for (size_t r : g.representatives) {
        size_t grp = g.groupOf[r];
        bool a1 = inA[grp] != SIZE_MAX, b1 = inB[grp] != SIZE_MAX;
        bool keep = op == SetOp::Difference ? a1 && !b1 : op == SetOp::Intersection ? a1 && b1 : true;
        if (!keep) continue;
        // A member present on both sides is taken from a; one from b needs the offset into the
        // joined set.
        kept.push_back(a1 ? inA[grp] : a.size() + inB[grp]);
        if (a1) fromA.push_back(inA[grp]);
        // An intersection reports the positions on both sides, while a union reports b just for
        // members that a lacks. For a difference `fromB` stays empty, as kept groups have no
        // member in b.
        if (b1 && (op == SetOp::Intersection || !a1)) fromB.push_back(inB[grp]);
    }
    // A difference follows the shape of a alone. The others need two rows to give a row, but an
    // empty argument does not turn the other one's row into a column; the next line covers an
    // empty a.
    bool row = !o.rows && isRowShaped(args[0]) && (op == SetOp::Difference || isRowShaped(args[1]) || args[1].isEmpty());
    if (!o.rows && op != SetOp::Difference && args[0].isEmpty() && isRowShaped(args[1])) row = true;
    Value c = memberValue(all, kept, row);
    return askedResults({c, positionColumn(fromA), positionColumn(fromB)}, nargout);
}

}  // namespace

// The functions above have internal linkage, so this registration is how the rest of the program
// reaches them by name.
void registerSetBuiltins()
{
    registerBuiltin("unique", unique);
    registerBuiltin("ismember", ismember);
    // The three operations share `combine`; the name passed along appears in its error messages.
    registerBuiltin("setdiff", [](Context &, Args &a, int n) { return combine(a, n, "setdiff", SetOp::Difference); });
    registerBuiltin("intersect", [](Context &, Args &a, int n) { return combine(a, n, "intersect", SetOp::Intersection); });
    registerBuiltin("union", [](Context &, Args &a, int n) { return combine(a, n, "union", SetOp::Union); });
}

}  // namespace lang
