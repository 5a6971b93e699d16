// One walk over an array, shared by everything that reads or writes the
// layout of array_format.h or copies an array from one store to another:
// the codec of host arrays (array_codec.cpp), the engine's codec of
// interpreter values (runtime/eng/value_codec.cpp) and the bridge between
// the two stores (runtime/bridge/bridge.cpp).  What differs between them
// is only how one array is looked at and how one is made:
//
//   a view (host_array_view.h, runtime/bridge/value_view.h) answers
//     classId() isComplex() isSparse() ndim() dims() real() imag()
//     nzmax() jc() ir() fieldCount() fieldName(f)
//     child(k) -> optional<View>, slot k of a cell, or field k % fieldCount()
//                 of record k / fieldCount(); nothing where the slot is unset
//
//   a builder makes arrays of its store; its Node owns what it holds
//     made(node)                    false when the store could not make it
//     holds(dims, ndim)             whether the store keeps that shape
//     full(cls, dims, ndim, complex, top) real(node) imag(node)
//                                   (top: the outermost array of a decode)
//     sparse(rows, cols, nzmax, complex)  jc(node) ir(node) real(node) imag(node)
//     cell(dims, ndim)   record(dims, ndim, names)   set(parent, k, child)
//
// The decoder is the one place that checks bytes from outside, so every
// store refuses the same damaged input with the same message.
#ifndef TARVEK_WIRE_ARRAY_WALK_H
#define TARVEK_WIRE_ARRAY_WALK_H

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "array_format.h"
#include "byte_stream.h"

namespace wire {

// Class identifiers of the format: those of the array library.
enum ClassCode : uint8_t {
    kCellClass = 1,
    kStructClass = 2,
    kLogicalClass = 3,
    kCharClass = 4,
    kDoubleClass = 6,
    kUInt64Class = 15
};

// Numeric, logical and char classes, which hold their elements' bytes.
inline bool holdsElements(uint8_t cls)
{
    return cls == kLogicalClass || cls == kCharClass || (cls >= kDoubleClass && cls <= kUInt64Class);
}

inline bool hasImaginary(uint8_t cls) { return cls >= kDoubleClass && cls <= kUInt64Class; }

// Bytes of one element (of one part, for a complex array); 0 for containers.
inline uint64_t elementBytes(uint8_t cls)
{
    static constexpr uint8_t bytes[16] = {0, 0, 0, 1, 1, 0, 8, 4, 1, 1, 2, 2, 4, 4, 8, 8};
    return cls < 16 ? bytes[cls] : 0;
}

template <class View> uint64_t elementCount(const View &v)
{
    const uint64_t *d = v.dims();
    uint64_t n = 1;
    for (size_t k = 0; k < v.ndim(); ++k)
        n *= d[k];
    return n;
}

template <class View> uint64_t slotCount(const View &v)
{
    const uint64_t n = elementCount(v);
    return v.classId() == kStructClass ? n * static_cast<uint64_t>(v.fieldCount()) : n;
}

// The encoded size, or nothing for an array that cannot cross: a class the
// format has no code for, sparse storage of a class other than double, or
// cells and structs nested deeper than kMaxDepth.
template <class View> std::optional<uint64_t> encodedSizeOf(const View &v, int depth = 0)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    const uint8_t cls = v.classId();
    const uint64_t parts = v.isComplex() ? 2 : 1;
    uint64_t total = sizeof(ArrayHeader) + 8 * v.ndim();
    if (v.isSparse()) {
        if (cls != kDoubleClass)
            return std::nullopt;
        const uint64_t cols = v.dims()[1], nnz = v.jc()[cols];
        return total + 8 + 8 * (cols + 1) + 8 * nnz + parts * 8 * nnz;
    }
    if (holdsElements(cls))
        return total + parts * elementCount(v) * elementBytes(cls);
    if (cls != kCellClass && cls != kStructClass)
        return std::nullopt;
    if (cls == kStructClass) {
        total += 4;
        for (int f = 0; f < v.fieldCount(); ++f)
            total += textSize(v.fieldName(f));
    }
    const uint64_t slots = slotCount(v);
    for (uint64_t k = 0; k < slots; ++k) {
        const auto child = v.child(k);
        const auto n = child ? encodedSizeOf(*child, depth + 1) : std::optional<uint64_t>(0);
        if (!n)
            return std::nullopt;
        total += 1 + *n;
    }
    return total;
}

// Writes what encodedSizeOf counted; false when it is nothing or the sink fails.
template <class View> bool encodeView(const View &v, Sink &sink, int depth = 0)
{
    if (depth > kMaxDepth)
        return false;
    const uint8_t cls = v.classId();
    ArrayHeader h{};
    h.classId = cls;
    h.flags = (v.isComplex() ? kComplex : 0) | (v.isSparse() ? kSparse : 0);
    h.ndim = static_cast<uint16_t>(v.ndim());
    if (!writeValue(sink, h) || !sink.write(v.dims(), 8 * v.ndim()))
        return false;
    if (v.isSparse()) {
        if (cls != kDoubleClass)
            return false;
        const uint64_t cols = v.dims()[1], nzmax = v.nzmax(), nnz = v.jc()[cols];
        return writeValue(sink, nzmax) && sink.write(v.jc(), 8 * (cols + 1)) && sink.write(v.ir(), 8 * nnz) &&
               sink.write(v.real(), 8 * nnz) && (!v.isComplex() || sink.write(v.imag(), 8 * nnz));
    }
    if (holdsElements(cls)) {
        const uint64_t bytes = elementCount(v) * elementBytes(cls);
        return sink.write(v.real(), bytes) && (!v.isComplex() || sink.write(v.imag(), bytes));
    }
    if (cls != kCellClass && cls != kStructClass)
        return false;
    if (cls == kStructClass) {
        if (!writeValue(sink, static_cast<uint32_t>(v.fieldCount())))
            return false;
        for (int f = 0; f < v.fieldCount(); ++f)
            if (!writeText(sink, v.fieldName(f)))
                return false;
    }
    const uint64_t slots = slotCount(v);
    for (uint64_t k = 0; k < slots; ++k) {
        const auto child = v.child(k);
        const uint8_t present = child ? 1 : 0;
        if (!writeValue(sink, present) || (child && !encodeView(*child, sink, depth + 1)))
            return false;
    }
    return true;
}

// Decoding: every size is checked against the bytes left in the message
// before anything is allocated, so a corrupt message cannot ask for more
// memory than it carries.  The first reason a decode fails is kept in
// error; the node that comes back is then one the builder did not make.
template <class Builder> class Decoder {
public:
    using Node = typename Builder::Node;

    Decoder(Source &source, Builder &builder, std::string &error) : in_(source), b_(builder), error_(error) {}

    Node array(int depth)
    {
        if (depth > kMaxDepth)
            return fail("arrays nested too deeply");
        ArrayHeader h{};
        if (!readValue(in_, h))
            return fail("truncated array header");
        if (h.ndim < 2 || h.ndim > kMaxDims || h.reserved != 0)
            return fail("bad dimension count");
        // On the heap: a frame of the walk must stay small, as it recurses
        // once per level of nesting.
        std::vector<uint64_t> sizes(h.ndim);
        const uint64_t *dims = sizes.data();
        if (!in_.read(sizes.data(), 8 * sizes.size()))
            return fail("truncated dimensions");
        uint64_t numel = 1;
        for (uint16_t k = 0; k < h.ndim; ++k) {
            if (dims[k] != 0 && numel > UINT64_MAX / dims[k])
                return fail("element count overflows");
            numel *= dims[k];
        }
        if (h.flags & ~(kComplex | kSparse))
            return fail("unknown array flags");
        if (!b_.holds(dims, h.ndim))
            return fail("too many dimensions for the interpreter");
        const bool complex = h.flags & kComplex;
        if (h.flags & kSparse)
            return sparse(h.classId, dims, h.ndim, complex);
        if (holdsElements(h.classId))
            return full(h.classId, dims, h.ndim, numel, complex, depth == 0);
        if (h.classId != kCellClass && h.classId != kStructClass)
            return fail("unknown array class");
        if (complex)
            return fail("complex container");
        return h.classId == kCellClass ? cell(dims, h.ndim, numel, depth) : record(dims, h.ndim, numel, depth);
    }

private:
    Node fail(const char *why)
    {
        if (error_.empty())
            error_ = why;
        return Node();
    }

    bool fits(uint64_t count, uint64_t each) const { return each == 0 || count <= in_.remaining() / each; }

    // Reads bytes into a node, which goes when they are not all there.
    bool fill(Node &node, void *data, uint64_t bytes, const char *why)
    {
        if (!bytes || in_.read(data, bytes))
            return true;
        node = fail(why);
        return false;
    }

    Node full(uint8_t cls, const uint64_t *dims, uint16_t ndim, uint64_t numel, bool complex, bool top)
    {
        if (complex && !hasImaginary(cls))
            return fail("complex array of a class without imaginary part");
        const uint64_t each = elementBytes(cls);
        if (!fits(numel, each * (complex ? 2 : 1)))
            return fail("element data truncated");
        Node a = b_.full(cls, dims, ndim, complex, top);
        if (!Builder::made(a))
            return fail("cannot create array");
        const uint64_t bytes = numel * each;
        if (fill(a, b_.real(a), bytes, "element data truncated") && complex)
            fill(a, b_.imag(a), bytes, "element data truncated");
        return a;
    }

    Node sparse(uint8_t cls, const uint64_t *dims, uint16_t ndim, bool complex)
    {
        if (ndim != 2 || cls != kDoubleClass)
            return fail("bad sparse array");
        const uint64_t rows = dims[0], cols = dims[1];
        uint64_t nzmax = 0;
        if (!readValue(in_, nzmax) || !fits(cols, 8))
            return fail("sparse storage truncated");
        std::vector<uint64_t> jc(cols + 1);
        if (!in_.read(jc.data(), 8 * jc.size()))
            return fail("sparse storage truncated");
        for (size_t j = 0; j + 1 < jc.size(); ++j)
            if (jc[j] > jc[j + 1])
                return fail("bad sparse column starts");
        const uint64_t nnz = jc.back();
        if (jc[0] != 0 || nnz > nzmax)
            return fail("bad sparse column starts");
        if (!fits(nnz, complex ? 24 : 16))
            return fail("sparse storage truncated");
        // Spare room is not carried, so it is bounded by the shape: a few
        // bytes must not make the receiver reserve gigabytes.
        const uint64_t cells = rows && cols > UINT64_MAX / rows ? UINT64_MAX : rows * cols;
        if (nzmax - nnz > std::max<uint64_t>(cells, kSparseSlack))
            return fail("bad sparse capacity");
        Node a = b_.sparse(rows, cols, nzmax, complex);
        if (!Builder::made(a))
            return fail("cannot create sparse array");
        std::copy(jc.begin(), jc.end(), b_.jc(a));
        if (!fill(a, b_.ir(a), 8 * nnz, "sparse storage truncated"))
            return Node();
        const uint64_t *ir = b_.ir(a);
        if (std::any_of(ir, ir + nnz, [rows](uint64_t r) { return r >= rows; }))
            return fail("sparse row index out of range");
        if (fill(a, b_.real(a), 8 * nnz, "sparse storage truncated") && complex)
            fill(a, b_.imag(a), 8 * nnz, "sparse storage truncated");
        return a;
    }

    // The slots of a container: a presence byte each and, when 1, the value.
    bool slots(Node &parent, uint64_t count, int depth)
    {
        for (uint64_t k = 0; k < count; ++k) {
            uint8_t present = 0;
            if (!readValue(in_, present) || present > 1) {
                parent = fail("bad element marker");
                return false;
            }
            if (!present)
                continue;
            Node child = array(depth + 1);
            if (!Builder::made(child)) {
                parent = Node();
                return false;
            }
            b_.set(parent, k, std::move(child));
        }
        return true;
    }

    Node cell(const uint64_t *dims, uint16_t ndim, uint64_t numel, int depth)
    {
        if (!fits(numel, 1))
            return fail("cell elements truncated");
        Node c = b_.cell(dims, ndim);
        if (!Builder::made(c))
            return fail("cannot create cell array");
        slots(c, numel, depth);
        return c;
    }

    bool fieldNames(std::vector<std::string> &names)
    {
        uint32_t count = 0;
        if (!readValue(in_, count) || count > kMaxFields || !fits(count, 4))
            return false;
        names.resize(count);
        for (auto &name : names)
            if (!readText(in_, name, kMaxFieldName) || name.empty())
                return false;
        return true;
    }

    Node record(const uint64_t *dims, uint16_t ndim, uint64_t numel, int depth)
    {
        std::vector<std::string> names;
        if (!fieldNames(names))
            return fail("bad field names");
        if (!names.empty() && !fits(numel, names.size()))
            return fail("struct values truncated");
        const uint64_t count = numel * names.size();
        Node s = b_.record(dims, ndim, std::move(names));
        if (!Builder::made(s))
            return fail("cannot create struct array");
        slots(s, count, depth);
        return s;
    }

    Source &in_;
    Builder &b_;
    std::string &error_;
};

template <class Builder> typename Builder::Node decodeWith(Source &source, Builder &builder, std::string &error)
{
    error.clear();
    return Decoder<Builder>(source, builder, error).array(0);
}

// Copies an array of one store into another, as decoding its encoding
// would but without the bytes: sparse storage keeps no spare room.  On
// failure the node is one the builder did not make and why says what
// stopped the copy: a nesting too deep, a class that cannot cross, or a
// store that could not make an array.
enum class CopyFault { None, TooDeep, NoSuchClass, NotMade };

template <class View, class Builder>
typename Builder::Node copyArray(const View &v, Builder &b, CopyFault &why, int depth = 0)
{
    using Node = typename Builder::Node;
    const auto fault = [&why](CopyFault f) {
        why = f;
        return Node();
    };
    if (depth > kMaxDepth)
        return fault(CopyFault::TooDeep);
    const uint8_t cls = v.classId();
    const uint64_t *dims = v.dims();
    const size_t ndim = v.ndim();
    if (v.isSparse()) {
        if (cls != kDoubleClass)
            return fault(CopyFault::NoSuchClass);
        const uint64_t cols = dims[1], nnz = v.jc()[cols];
        Node a = b.sparse(dims[0], cols, nnz, v.isComplex());
        if (!Builder::made(a))
            return fault(CopyFault::NotMade);
        std::memcpy(b.jc(a), v.jc(), 8 * (cols + 1));
        if (nnz) {
            std::memcpy(b.ir(a), v.ir(), 8 * nnz);
            std::memcpy(b.real(a), v.real(), 8 * nnz);
            if (v.isComplex())
                std::memcpy(b.imag(a), v.imag(), 8 * nnz);
        }
        return a;
    }
    if (holdsElements(cls)) {
        Node a = b.full(cls, dims, ndim, v.isComplex(), false);
        if (!Builder::made(a))
            return fault(CopyFault::NotMade);
        const uint64_t bytes = elementCount(v) * elementBytes(cls);
        if (bytes) {
            std::memcpy(b.real(a), v.real(), bytes);
            if (v.isComplex())
                std::memcpy(b.imag(a), v.imag(), bytes);
        }
        return a;
    }
    if (cls != kCellClass && cls != kStructClass)
        return fault(CopyFault::NoSuchClass);
    Node c;
    if (cls == kCellClass) {
        c = b.cell(dims, ndim);
    } else {
        std::vector<std::string> names;
        for (int f = 0; f < v.fieldCount(); ++f)
            names.emplace_back(v.fieldName(f));
        c = b.record(dims, ndim, std::move(names));
    }
    if (!Builder::made(c))
        return fault(CopyFault::NotMade);
    const uint64_t slots = slotCount(v);
    for (uint64_t k = 0; k < slots; ++k) {
        const auto child = v.child(k);
        if (!child)
            continue;
        Node item = copyArray(*child, b, why, depth + 1);
        if (!Builder::made(item))
            return Node();
        b.set(c, k, std::move(item));
    }
    return c;
}

}  // namespace wire

#endif
