/*
 * Turns subscripts into 0-based column-major positions and uses them to read, write, grow and cut
 * arrays. Each public operation resolves its subscripts into Sub objects, which check them against
 * the extents that extentsFor gives; forEachPosition then walks their combinations and copyElement
 * moves the values. indexSet computes its positions first, then settles the class of the target,
 * grows it, converts the source and writes, and that order matters because each step reads what
 * the one before it left. Sparse arrays are handled by converting to full, and reads and deletions
 * convert the result back.
 */
#include "indexing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "error.h"

namespace lang {

namespace {

// One resolved subscript. A colon stays a flag with no list, and count() and at() let callers
// treat both forms alike. Listed positions keep the order given and may repeat.
struct Sub {
    bool colon = false;
    std::vector<uint64_t> pos;  // 0-based, when not colon
    uint64_t extent = 0;        // extent of the dimension it indexes
    uint64_t count() const { return colon ? extent : pos.size(); }
    uint64_t at(uint64_t k) const { return colon ? k : pos[k]; }
    uint64_t maxPlusOne() const
    {
        if (colon) return extent;
        // An empty list gives 0, so a subscript that selects nothing passes every bounds check and
        // asks for no growth.
        uint64_t m = 0;
        for (uint64_t p : pos) m = std::max(m, p + 1);
        return m;
    }
};

// Error texts count subscripts from 1, so which = 0 is shown as "1".
std::string ordinal(size_t k) { return std::to_string(k + 1); }

// Checks one subscript and makes it 0-based. With grow set, positions past extent are accepted and
// the caller must enlarge the array; otherwise they raise. which and total serve only the wording
// of the error.
Sub resolve(const Value &s, uint64_t extent, bool grow, size_t which, size_t total)
{
    Sub r;
    r.extent = extent;
    if (isColonSubscript(s)) {
        r.colon = true;
        return r;
    }
    if (s.isCell() || s.isStruct()) raise(std::string("A ") + s.className() + " value cannot be used as an index.");
    Value f = toFull(s);
    uint64_t n = f.numel();
    if (f.isLogical()) {
        // A mask becomes the list of its true places: [1 0 1] gives 0 and 2. A mask longer than
        // the dimension is accepted as long as its extra elements are false, since only the listed
        // positions are checked.
        const uint8_t *m = f.as<uint8_t>();
        for (uint64_t k = 0; k < n; ++k)
            if (m[k]) r.pos.push_back(k);
    } else {
        r.pos.resize(n);
        for (uint64_t k = 0; k < n; ++k) {
            double v = f.elementAsDouble(k);
            // Written as !(v >= 1.0) so that NaN, for which every ordered comparison is false, is
            // refused as well.
            if (!(v >= 1.0) || v != std::floor(v)) {
                char shown[32];
                std::snprintf(shown, sizeof shown, "%g", v);
                raise(std::string("Index must be a positive integer or logical; found ") + shown + ".");
            }
            // Infinity equals its own floor and gets past the test above, so it is stopped here.
            // The limit also lies below 2^53, where doubles still hold every integer exactly, and
            // keeps the cast to uint64_t in range.
            if (v > 9.0e15) raise("Index is too large.");
            r.pos[k] = static_cast<uint64_t>(v) - 1;
        }
    }
    if (!grow) {
        uint64_t mx = r.maxPlusOne();
        if (mx > extent) {
            // A lone subscript runs over all elements, so its message gives the element count;
            // with several, the message names the position at fault.
            if (total == 1)
                raise(errid::kIndexOutOfBounds, "Index exceeds array bounds (index " + std::to_string(mx) +
                                                    ", but the array has " + std::to_string(extent) +
                                                    std::string(extent == 1 ? " element)." : " elements)."));
            raise(errid::kIndexOutOfBounds, "Index in position " + ordinal(which) + " exceeds array bounds (" +
                                                std::to_string(mx) + " > " +
                  std::to_string(extent) + ").");
        }
    }
    return r;
}

// Extents that k subscripts see in dims: the last one covers the rest.
std::vector<uint64_t> extentsFor(const Dims &d, size_t k)
{
    std::vector<uint64_t> e(k, 1);
    for (size_t i = 0; i < k; ++i) e[i] = d[static_cast<int>(i)];
    if (k > 0 && k < static_cast<size_t>(d.count)) {
        uint64_t rest = 1;
        // The product starts at dimension k - 1 itself. A 2x3x4 array seen through two subscripts
        // has extents 2 and 12, and through one, 24.
        for (int i = static_cast<int>(k) - 1; i < d.count; ++i) rest *= d.size[i];
        e[k - 1] = rest;
    }
    return e;
}

// Copies element i of src into element j of dst (same class and fields).
void copyElement(const Value &src, uint64_t i, Value &dst, uint64_t j)
{
    // Cells and structs hold Values, which must be assigned one by one; only the plain classes
    // below may be copied as bytes.
    if (src.isCell()) {
        dst.item(j) = src.item(i);
        return;
    }
    if (src.isStruct()) {
        size_t nf = src.fieldNames().size();
        for (size_t f = 0; f < nf; ++f) dst.field(j, static_cast<int>(f)) = src.field(i, static_cast<int>(f));
        return;
    }
    size_t es = elementSize(src.classId());
    std::memcpy(static_cast<unsigned char *>(dst.data()) + j * es,
                static_cast<const unsigned char *>(src.data()) + i * es, es);
    // The imaginary part is copied only when both sides have one. A real source leaves the old
    // imaginary part of a complex dst in place, so matchSource makes the source complex
    // beforehand.
    if (src.isComplex() && dst.isComplex())
        std::memcpy(static_cast<unsigned char *>(dst.imagData()) + j * es,
                    static_cast<const unsigned char *>(src.imagData()) + i * es, es);
}

// Structs take their own path because the new array needs the field names of a; copyElement relies
// on both sides having the same fields in the same order.
Value emptyLike(const Value &a, const Dims &dims)
{
    if (a.isStruct()) return Value::structArray(dims, a.fieldNames());
    return Value::zeros(dims, a.classId(), a.isComplex());
}

// Visits every combination of the subscripts, first one fastest.
template <class F> void forEachPosition(const std::vector<Sub> &subs, const std::vector<uint64_t> &extents, F f)
{
    size_t k = subs.size();
    uint64_t total = 1;
    for (const Sub &s : subs) total *= s.count();
    // A subscript that selects nothing makes the whole selection empty, and at() must not be
    // called on its empty list.
    if (total == 0) return;
    std::vector<uint64_t> at(k, 0);
    for (uint64_t n = 0; n < total; ++n) {
        // f gets the running count n and the linear position. With extents 3 and 4, the 0-based
        // pair (1, 2) gives 1 + 2 * 3 = 7. Strides come from extents, not from the subscript
        // counts, so a caller can walk a small block inside a larger array.
        uint64_t lin = 0, stride = 1;
        for (size_t d = 0; d < k; ++d) {
            lin += subs[d].at(at[d]) * stride;
            stride *= extents[d];
        }
        f(n, lin);
        // Advances like an odometer: a subscript that reaches its count goes back to 0 and carries
        // into the next.
        for (size_t d = 0; d < k; ++d) {
            if (++at[d] < subs[d].count()) break;
            at[d] = 0;
        }
    }
}

// Shape of A(s) for one subscript. A colon gives a column; a vector indexed by a vector or mask
// keeps its own direction; a mask over a matrix gives a column unless the mask has one row;
// otherwise the result has the shape of the subscript.
Dims singleSubscriptShape(const Value &a, const Value &s, const Sub &sub)
{
    uint64_t n = sub.count();
    if (sub.colon) return Dims(n, 1);
    bool aVector = a.dims().count == 2 && (a.rows() == 1 || a.cols() == 1);
    if (s.isLogical() || (s.isVector() && aVector)) {
        if (a.rows() == 1 && a.dims().count == 2) return Dims(1, n);
        if (aVector || s.isLogical()) return s.isLogical() && !aVector && s.rows() == 1 ? Dims(1, n) : Dims(n, 1);
    }
    Dims d = s.dims();
    return d;
}

// The class an assignment of rhs into a gives.
ClassId assignedClass(const Value &a, const Value &rhs)
{
    // A cell or struct target keeps its class here; prepareTarget refuses a source that does not
    // fit it.
    if (a.isCell() || a.isStruct()) return a.classId();
    if (rhs.isCell() || rhs.isStruct()) {
        // An empty double acts as a target with no class yet, so it can take on cell or struct.
        if (a.isEmpty() && a.isDouble()) return rhs.classId();
        raise(std::string("Conversion to ") + a.className() + " from " + rhs.className() + " is not possible.");
    }
    ClassId ca = a.classId(), cr = rhs.classId();
    // The target's integer class wins over the source's, then any integer class over floats, then
    // single over the rest. Writing an int8 into an int32 array keeps int32, while writing it into
    // a double array makes the whole array int8.
    if (isIntegerClass(ca)) return ca;
    if (isIntegerClass(cr)) return cr;
    if (ca == ClassId::Single || cr == ClassId::Single) return ClassId::Single;
    if (ca == cr) return ca;
    if (a.isEmpty() && ca == ClassId::Double) return cr;
    return ClassId::Double;
}

// Gives a the class (and complexity, and fields) that receiving rhs needs.
void prepareTarget(Value &a, const Value &rhs)
{
    if (a.isSparse()) a = toFull(a);
    ClassId cls = assignedClass(a, rhs);
    if (cls != a.classId()) {
        if (cls == ClassId::Struct) a = Value::structArray(a.dims(), rhs.fieldNames());
        else if (cls == ClassId::Cell) a = Value::cell(a.dims());
        else a = convertClass(a, cls);
    }
    if (a.isCell() && !rhs.isCell())
        raise(std::string("Conversion to cell from ") + rhs.className() + " is not possible; use braces {} to store it.");
    if (a.isStruct()) {
        if (!rhs.isStruct()) raise(std::string("Conversion to struct from ") + rhs.className() + " is not possible.");
        // The target gains the fields it lacks, so that matchSource finds a place for every field
        // of rhs.
        for (const std::string &f : rhs.fieldNames()) a.addField(f);
    }
    if (rhs.isComplex() && isFloatClass(cls)) a.makeComplex();
}

// rhs converted to a's class and complexity, its fields in a's order.
Value matchSource(const Value &a, const Value &rhs)
{
    Value src = toFull(rhs);
    if (a.isStruct()) {
        Value r = Value::structArray(src.dims(), a.fieldNames());
        for (size_t f = 0; f < a.fieldNames().size(); ++f) {
            // Fields are matched by name, since the two structs may list them in different orders.
            // A field rhs lacks keeps the value structArray gave it, and that value then
            // overwrites the target's.
            int from = src.fieldIndex(a.fieldNames()[f]);
            if (from < 0) continue;
            for (uint64_t k = 0; k < src.numel(); ++k) r.field(k, static_cast<int>(f)) = src.field(k, from);
        }
        return r;
    }
    if (a.isCell()) return src;
    if (src.classId() != a.classId()) src = convertClass(src, a.classId());
    if (a.isComplex() && !src.isComplex()) src.makeComplex();
    return src;
}

}  // namespace

Value colonSubscript() { return Value::string(":"); }

// Any one-element char value holding ':' counts, so a text ":" used as a subscript selects the
// whole dimension.
bool isColonSubscript(const Value &v) { return v.isChar() && v.numel() == 1 && v.as<char>()[0] == ':'; }

Value indexGet(const Value &a, const std::vector<Value> &subs)
{
    if (a.isSparse()) return toSparse(indexGet(toFull(a), subs));
    // Shortcut for reading one element. A subscript that fails the range test is not reported here
    // but falls through to resolve, which raises the proper error.
    if (subs.size() == 1 && subs[0].isRealScalar() && (a.isRealScalar() || (a.isDouble() && !a.isComplex()))) {
        double v = subs[0].scalarValue();
        if (v >= 1.0 && v == std::floor(v) && v <= static_cast<double>(a.numel()))
            return Value::scalar(a.re()[static_cast<uint64_t>(v) - 1]);
    }
    if (subs.empty()) return a;
    if (subs.size() == 1) {
        Sub s = resolve(subs[0], a.numel(), false, 0, 1);
        Value r = emptyLike(a, singleSubscriptShape(a, subs[0], s));
        for (uint64_t k = 0; k < s.count(); ++k) copyElement(a, s.at(k), r, k);
        return r;
    }
    std::vector<uint64_t> ext = extentsFor(a.dims(), subs.size());
    std::vector<Sub> ss;
    Dims d;
    d.count = static_cast<uint8_t>(std::min<size_t>(subs.size(), Dims::kMax));
    if (subs.size() > Dims::kMax) {
        // Subscripts past the fourth are accepted when each picks exactly one element of an extent
        // of 1, as in A(1,2,1,1,1); they add nothing to the shape of the result.
        for (size_t k = Dims::kMax; k < subs.size(); ++k) {
            Sub s = resolve(subs[k], 1, false, k, subs.size());
            if (s.count() != 1) raise("Arrays of more than 4 dimensions are not supported.");
        }
    }
    for (size_t k = 0; k < subs.size(); ++k) {
        ss.push_back(resolve(subs[k], ext[k], false, k, subs.size()));
        if (k < Dims::kMax) d.size[k] = ss.back().count();
    }
    d.trim();
    Value r = emptyLike(a, d);
    // n counts up in the order the result is stored, first subscript fastest, so it serves
    // directly as the destination position.
    forEachPosition(ss, ext, [&](uint64_t n, uint64_t lin) { copyElement(a, lin, r, n); });
    return r;
}

void growTo(Value &a, const Dims &dims)
{
    if (a.dims() == dims || a.growKeepingPlaces(dims)) return;
    Value r = emptyLike(a, dims);
    if (!a.isEmpty()) {
        std::vector<Sub> ss(a.dims().count);
        std::vector<uint64_t> ext(dims.count > a.dims().count ? dims.count : a.dims().count, 1);
        ss.resize(ext.size());
        for (size_t k = 0; k < ext.size(); ++k) {
            ss[k].colon = true;
            ss[k].extent = a.dims()[static_cast<int>(k)];
            // Counts come from the old dimensions but strides from the new ones, so each old
            // element lands where its subscripts now point. Growing 2x2 to 3x3 moves elements 0,
            // 1, 2, 3 to 0, 1, 3, 4.
            ext[k] = dims[static_cast<int>(k)];
        }
        uint64_t src = 0;
        forEachPosition(ss, ext, [&](uint64_t, uint64_t lin) { copyElement(a, src++, r, lin); });
    }
    a = std::move(r);
}

// The positions returned refer to the dimensions in grown, not to those a has now. a is not
// changed, so the caller must call growTo before using them.
std::vector<uint64_t> linearPositions(const Value &a, const std::vector<Value> &subs, bool grow, Dims &grown)
{
    if (subs.empty()) raise("An assignment to A() needs at least one index.");
    grown = a.dims();
    std::vector<uint64_t> out;
    if (subs.size() == 1) {
        Sub s = resolve(subs[0], a.numel(), grow, 0, 1);
        uint64_t mx = s.maxPlusOne();
        if (mx > a.numel()) {
            // A column of two or more elements grows downwards; a row, a single element or an
            // empty matrix grows into a row. Index 5 turns 3x1 into 5x1 and 1x1 into 1x5. Other
            // shapes have no single way to grow and raise.
            bool column = a.dims().count == 2 && a.cols() == 1 && a.rows() >= 1;
            bool row = a.dims().count == 2 && (a.rows() == 1 || a.isEmpty());
            if (column && !(a.rows() == 1)) grown = Dims(mx, 1);
            else if (row || a.rows() == 1) grown = Dims(1, mx);
            else
                raise("A(I) = X: X cannot grow a " + a.dims().text() +
                      " matrix by a linear index; use row and column subscripts.");
        }
        out.resize(s.count());
        for (uint64_t k = 0; k < s.count(); ++k) out[k] = s.at(k);
        return out;
    }
    if (subs.size() > Dims::kMax) raise("Arrays of more than 4 dimensions are not supported.");
    std::vector<uint64_t> ext = extentsFor(a.dims(), subs.size());
    std::vector<Sub> ss;
    Dims d;
    d.count = static_cast<uint8_t>(subs.size());
    bool changed = false;
    for (size_t k = 0; k < subs.size(); ++k) {
        ss.push_back(resolve(subs[k], ext[k], grow, k, subs.size()));
        uint64_t need = std::max(ext[k], ss.back().maxPlusOne());
        d.size[k] = need;
        if (need != ext[k]) changed = true;
    }
    if (changed) {
        // With fewer subscripts than dimensions the last extent is a product of several, so it is
        // unclear which of them should grow.
        if (subs.size() < a.dims().count && a.numel() > 0)
            raise("Cannot grow an array of " + a.dims().text() + " with fewer subscripts than dimensions.");
        d.trim();
        grown = d;
        // Strides must follow the grown extents. For A(3,3) on a 2x2 array they become 3 and 3,
        // giving position 2 + 2 * 3 = 8.
        for (size_t k = 0; k < subs.size(); ++k) ext[k] = d[static_cast<int>(k)];
    }
    forEachPosition(ss, ext, [&](uint64_t, uint64_t lin) { out.push_back(lin); });
    return out;
}

void indexSet(Value &a, const std::vector<Value> &subs, const Value &rhs)
{
    // Shortcut for overwriting one existing element of a real, full double array. Nothing needs
    // converting or growing; an index outside the array goes on to the general path, which grows
    // the array or raises.
    if (subs.size() == 1 && subs[0].isRealScalar() && rhs.isRealScalar() && a.isDouble() && !a.isComplex() &&
        !a.isSparse() && !a.isRealScalar()) {
        double v = subs[0].scalarValue();
        if (v >= 1.0 && v == std::floor(v) && v <= static_cast<double>(a.numel())) {
            a.makeUnique();
            a.re()[static_cast<uint64_t>(v) - 1] = rhs.scalarValue();
            return;
        }
    }
    std::vector<Value> effective = subs;
    // A ':' over an empty dimension takes its extent from the right side.
    if (subs.size() > 1 && !rhs.isScalar())
        for (size_t k = 0; k < subs.size(); ++k)
            if (isColonSubscript(subs[k]) && a.dims()[static_cast<int>(k)] == 0) {
                uint64_t e = rhs.dims()[static_cast<int>(k)];
                // A vector lying in the other direction is taken by its length: on a 0x0 A, A(:,1)
                // = [4 5 6] reads the colon as 1:3 and gives a 3x1 column.
                if (e == 1 && rhs.isVector()) e = rhs.numel();
                Value r = Value::matrix(1, e);
                for (uint64_t i = 0; i < e; ++i) r.re()[i] = static_cast<double>(i + 1);
                effective[k] = r;
            }
    bool wasEmpty = a.isEmpty() && a.isDouble();
    Dims grown;
    // Subscripts and element counts are checked before a is touched, so an error in either leaves
    // it as it was.
    std::vector<uint64_t> pos = linearPositions(a, effective, true, grown);
    // Only the counts are compared, not the shapes: a 1x4 source may fill a 2x2 block, column by
    // column.
    if (rhs.numel() != 1 && rhs.numel() != pos.size())
        raise("Assignment size mismatch: " + std::to_string(pos.size()) + " positions on the left but " +
              std::to_string(rhs.numel()) + " elements on the right (" + rhs.dims().text() + ").");
    if (wasEmpty && (rhs.isStruct() || rhs.isCell())) {
        Dims d = a.dims();
        a = rhs.isStruct() ? Value::structArray(d, rhs.fieldNames()) : Value::cell(d);
    }
    // The class is settled before growing so that new elements are created in it, and matchSource
    // comes after because it reads the final class, complexity and fields of a.
    prepareTarget(a, rhs);
    growTo(a, grown);
    Value src = matchSource(a, rhs);
    a.makeUnique();
    bool scalarSource = src.numel() == 1;
    // A one-element source is repeated over every position. Where a position occurs twice the
    // later value stays, so A([1 1]) = [5 6] leaves 6.
    for (uint64_t k = 0; k < pos.size(); ++k) copyElement(src, scalarSource ? 0 : k, a, pos[k]);
    if (a.isComplex()) a.dropZeroImag();
}

void indexDelete(Value &a, const std::vector<Value> &subs)
{
    if (subs.empty()) raise("A deletion A() = [] needs at least one index.");
    if (a.isSparse()) {
        Value f = toFull(a);
        indexDelete(f, subs);
        a = toSparse(f);
        return;
    }
    if (subs.size() == 1) {
        Sub s = resolve(subs[0], a.numel(), false, 0, 1);
        // Flags rather than a list, so that a position named twice is removed, and counted, once.
        std::vector<bool> gone(a.numel(), false);
        for (uint64_t k = 0; k < s.count(); ++k) gone[s.at(k)] = true;
        uint64_t keep = std::count(gone.begin(), gone.end(), false);
        // Selecting nothing leaves the array with its shape; going on would flatten a matrix into
        // a row.
        if (keep == a.numel()) return;
        bool column = a.dims().count == 2 && a.cols() == 1;
        // A colon leaves 0x0 and a column stays a column. Anything else becomes a row: removing
        // one element of a 2x3 matrix gives 1x5.
        Dims d = s.colon ? Dims(0, 0) : column ? Dims(keep, 1) : Dims(1, keep);
        Value r = emptyLike(a, d);
        uint64_t at = 0;
        for (uint64_t k = 0; k < a.numel(); ++k)
            if (!gone[k]) copyElement(a, k, r, at++);
        a = std::move(r);
        return;
    }
    std::vector<uint64_t> ext = extentsFor(a.dims(), subs.size());
    std::vector<Sub> ss;
    // The one dimension that loses elements, or -1 while every subscript so far covers its whole
    // dimension.
    int which = -1;
    for (size_t k = 0; k < subs.size(); ++k) {
        ss.push_back(resolve(subs[k], ext[k], false, k, subs.size()));
        Sub &s = ss.back();
        bool full = s.colon;
        if (!full) {
            std::vector<bool> seen(ext[k], false);
            for (uint64_t p : s.pos) seen[p] = true;
            // Counts distinct positions, so a list can stand for a colon in any order and with
            // repeats: [2 1 2] covers an extent of 2.
            full = std::count(seen.begin(), seen.end(), true) == static_cast<long>(ext[k]);
            if (s.pos.empty()) return;
        }
        if (!full) {
            if (which >= 0) raise("A null assignment can have only one non-colon index.");
            which = static_cast<int>(k);
        }
    }
    // When every subscript covers its dimension, the last one is emptied: A(:,:) = [] on a 2x3
    // matrix gives 2x0.
    if (which < 0) which = static_cast<int>(subs.size()) - 1;
    std::vector<bool> gone(ext[which], false);
    if (ss[which].colon) gone.assign(ext[which], true);
    else
        for (uint64_t p : ss[which].pos) gone[p] = true;
    // The deletion is done as a read of what stays: colons everywhere, and in the chosen dimension
    // the positions not marked gone, in ascending order.
    std::vector<Sub> keepSubs(subs.size());
    for (size_t k = 0; k < subs.size(); ++k) {
        keepSubs[k].colon = true;
        keepSubs[k].extent = ext[k];
    }
    keepSubs[which].colon = false;
    keepSubs[which].extent = ext[which];
    for (uint64_t p = 0; p < ext[which]; ++p)
        if (!gone[p]) keepSubs[which].pos.push_back(p);
    Dims d;
    d.count = static_cast<uint8_t>(subs.size());
    // The result has one dimension per subscript, so trailing dimensions covered by the last one
    // stay folded: A(:,1) = [] on 2x3x4 gives 2x11.
    for (size_t k = 0; k < subs.size(); ++k) d.size[k] = keepSubs[k].count();
    d.trim();
    Value r = emptyLike(a, d);
    forEachPosition(keepSubs, ext, [&](uint64_t n, uint64_t lin) { copyElement(a, lin, r, n); });
    a = std::move(r);
}

}  // namespace lang
