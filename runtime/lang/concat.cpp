/*
 * Joins arrays into one along a chosen dimension. concatenate drops 0x0 pieces, lets joinedClass
 * pick the class of the result, has conformed bring each remaining piece to that class as a full
 * array, checks the sizes and then interleaves blocks of the pieces with copyBlock. buildMatrix
 * applies it along columns within each row and then along rows. Sparse input is joined in full
 * form and made sparse again at the end, so the full result must fit in memory.
 */
#include "concat.h"

#include <cstring>

#include "convert.h"
#include "error.h"

namespace lang {

namespace {

// Cells and structs join only with their own kind. Among the rest an integer class wins over char,
// char over single and single over double, while logical survives only if all pieces are logical.
// The first integer class decides: int8 joined with int16 gives int8, and an int16 value of 300 is
// then stored as 127. The list must not be empty, or it would come out logical.
ClassId joinedClass(const std::vector<const Value *> &pieces)
{
    bool anyCell = false, anyStruct = false, anyChar = false, anySingle = false, allLogical = true;
    ClassId integer = ClassId::Double;
    bool haveInteger = false;
    for (const Value *p : pieces) {
        ClassId c = p->classId();
        anyCell |= c == ClassId::Cell;
        anyStruct |= c == ClassId::Struct;
        anyChar |= c == ClassId::Char;
        anySingle |= c == ClassId::Single;
        allLogical &= c == ClassId::Logical;
        if (isIntegerClass(c) && !haveInteger) {
            integer = c;
            haveInteger = true;
        }
    }
    if (anyCell) {
        for (const Value *p : pieces)
            if (!p->isCell()) raise(std::string("Cannot join a cell array with a ") + p->className() + " array.");
        return ClassId::Cell;
    }
    if (anyStruct) {
        for (const Value *p : pieces) {
            if (!p->isStruct()) raise(std::string("Cannot join a struct array with a ") + p->className() + " array.");
            // Field order may differ: equal counts, with each name found in the first piece, mean
            // the same set of names.
            if (p->fieldNames().size() != pieces[0]->fieldNames().size())
                raise("Cannot join structs with different fields.");
            for (const std::string &f : p->fieldNames())
                if (pieces[0]->fieldIndex(f) < 0) raise("Cannot join structs with different fields.");
        }
        return ClassId::Struct;
    }
    if (haveInteger) return integer;
    if (anyChar) return ClassId::Char;
    if (anySingle) return ClassId::Single;
    if (allLogical) return ClassId::Logical;
    return ClassId::Double;
}

// Gives a piece the class, field order and complexity of the result, so that copyBlock can copy
// elements without converting them.
Value conformed(const Value &p, ClassId cls, bool complex, const Value &first)
{
    Value v = toFull(p);
    if (cls == ClassId::Struct) {
        if (v.fieldNames() == first.fieldNames()) return v;
        Value r = Value::structArray(v.dims(), first.fieldNames());
        for (size_t f = 0; f < first.fieldNames().size(); ++f) {
            // This finds a field each time, because joinedClass has already raised for structs
            // whose names differ.
            int from = v.fieldIndex(first.fieldNames()[f]);
            for (uint64_t k = 0; k < v.numel(); ++k) r.field(k, static_cast<int>(f)) = v.field(k, from);
        }
        return r;
    }
    if (cls == ClassId::Cell) return v;
    if (v.classId() != cls) v = convertClass(v, cls);
    // A real piece joined with a complex one needs an imaginary array of its own, since copyBlock
    // reads one from the source whenever the target is complex.
    if (complex) v.makeComplex();
    return v;
}

// Offsets and count are in elements, not bytes. Both values must have the same class, and structs
// the same field order, since fields go across by index.
void copyBlock(const Value &src, uint64_t from, Value &dst, uint64_t to, uint64_t count)
{
    if (src.isCell()) {
        for (uint64_t k = 0; k < count; ++k) dst.item(to + k) = src.item(from + k);
        return;
    }
    if (src.isStruct()) {
        size_t nf = src.fieldNames().size();
        for (uint64_t k = 0; k < count; ++k)
            for (size_t f = 0; f < nf; ++f)
                dst.field(to + k, static_cast<int>(f)) = src.field(from + k, static_cast<int>(f));
        return;
    }
    size_t es = elementSize(src.classId());
    std::memcpy(static_cast<unsigned char *>(dst.data()) + to * es,
                static_cast<const unsigned char *>(src.data()) + from * es, count * es);
    if (dst.isComplex())
        std::memcpy(static_cast<unsigned char *>(dst.imagData()) + to * es,
                    static_cast<const unsigned char *>(src.imagData()) + from * es, count * es);
}

}  // namespace

Value concatenate(const std::vector<Value> &all, int dim)
{
    std::vector<const Value *> pieces;
    bool anySparse = false, complex = false;
    for (const Value &v : all) {
        anySparse |= v.isSparse();
        // A 0x0 struct array is kept, so its fields and sizes are checked like the others'. So is
        // an empty piece of another shape, such as 1x0.
        if (v.dims().count == 2 && v.rows() == 0 && v.cols() == 0 && !v.isStruct()) continue;
        pieces.push_back(&v);
        complex |= v.isComplex();
    }
    // With nothing but 0x0 pieces left, the first that is not double is the result: an empty
    // double joined with a 0x0 cell gives the cell.
    if (pieces.empty()) {
        for (const Value &v : all)
            if (!v.isDouble()) return v;
        return all.empty() ? Value() : all[0];
    }
    // A lone piece comes back unchanged, still sparse if it was, whatever class the skipped pieces
    // had.
    if (pieces.size() == 1) return *pieces[0];
    ClassId cls = joinedClass(pieces);
    std::vector<Value> parts;
    parts.reserve(pieces.size());
    for (const Value *p : pieces) parts.push_back(conformed(*p, cls, complex && isFloatClass(cls), *pieces[0]));
    Dims d = parts[0].dims();
    // dim counts from zero, so the largest allowed is Dims::kMax - 1.
    if (dim >= Dims::kMax) raise("Arrays of more than 4 dimensions are not supported.");
    // Joining along a dimension the first piece lacks adds it: two 2x3 pieces along dim 2 give
    // 2x3x2.
    if (dim >= d.count) d.count = static_cast<uint8_t>(dim + 1);
    uint64_t along = 0;
    for (const Value &p : parts) {
        // Runs to the larger of the two dimension counts, so an extra dimension on either side is
        // compared too.
        for (int k = 0; k < (d.count > p.dims().count ? d.count : p.dims().count); ++k)
            if (k != dim && p.dims()[k] != d[k])
                raise(errid::kDimensionMismatch, std::string(dim == 0 ? "Vertical" : "Horizontal") + " dimensions mismatch (" +
                      parts[0].dims().text() + " and " + p.dims().text() + ").");
        along += p.dims()[dim];
    }
    d.size[dim] = along;
    Value r = cls == ClassId::Struct ? Value::structArray(d, parts[0].fieldNames())
                                     : Value::zeros(d, cls, complex && isFloatClass(cls));
    // Elements lie column by column, so the result is filled in outer passes, each taking one
    // block from every piece. A 1x3 on top of a 2x3 (dim 0) gives outer 3 and blocks of 1 and 2
    // elements, so each pass writes one column of the 3x3 result. Two 2x2 pieces side by side (dim
    // 1) give outer 1 and are copied whole, 4 elements each.
    uint64_t outer = 1;
    for (int k = dim + 1; k < d.count; ++k) outer *= d.size[k];
    uint64_t at = 0;
    for (uint64_t o = 0; o < outer; ++o)
        for (const Value &p : parts) {
            uint64_t inner = 1;
            for (int k = 0; k <= dim; ++k) inner *= p.dims()[k];
            copyBlock(p, o * inner, r, at, inner);
            at += inner;
        }
    if (r.isComplex()) r.dropZeroImag();
    return anySparse ? toSparse(r) : r;
}

Value buildMatrix(const std::vector<std::vector<Value>> &rows)
{
    if (rows.size() == 1) return concatenate(rows[0], 1);
    std::vector<Value> joined;
    joined.reserve(rows.size());
    for (const auto &row : rows) joined.push_back(concatenate(row, 1));
    // A row that came out 0x0 is skipped here like any other piece.
    return concatenate(joined, 0);
}

}  // namespace lang
