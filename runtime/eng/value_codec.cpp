#include "value_codec.h"

#include <algorithm>
#include <vector>

#include "runtime/wire/array_format.h"

namespace eng {
namespace {

using lang::ClassId;
using lang::Value;
using wire::ArrayHeader;

bool holdsElements(ClassId cls)
{
    return cls != ClassId::Cell && cls != ClassId::Struct;
}

// An empty 0x0 double inside a container is what an unset field or cell
// is to the interpreter; it travels as "absent", as the array library
// keeps such slots.
bool isUnset(const Value &v)
{
    return v.isDouble() && !v.isComplex() && !v.isSparse() && v.dims().count == 2 && v.rows() == 0 &&
           v.cols() == 0;
}

uint64_t headerSize(const Value &v)
{
    return sizeof(ArrayHeader) + 8 * v.dims().count;
}

std::optional<uint64_t> sizeOf(const Value &v, int depth);

std::optional<uint64_t> childSize(const Value &child, int depth)
{
    if (isUnset(child))
        return 1;
    auto n = sizeOf(child, depth + 1);
    return n ? std::optional<uint64_t>(*n + 1) : std::nullopt;
}

std::optional<uint64_t> sizeOf(const Value &v, int depth)
{
    if (depth > wire::kMaxDepth)
        return std::nullopt;
    uint64_t total = headerSize(v);
    const uint64_t parts = v.isComplex() ? 2 : 1;
    if (v.isSparse()) {
        const uint64_t nnz = v.jc()[v.cols()];
        return total + 8 + 8 * (v.cols() + 1) + 8 * nnz + parts * 8 * nnz;
    }
    if (holdsElements(v.classId()))
        return total + parts * v.numel() * lang::elementSize(v.classId());
    if (v.isStruct()) {
        total += 4;
        for (const auto &name : v.fieldNames())
            total += wire::textSize(name);
    }
    const uint64_t slots = v.isStruct() ? v.numel() * v.fieldNames().size() : v.numel();
    for (uint64_t k = 0; k < slots; ++k) {
        auto n = childSize(v.item(k), depth);
        if (!n)
            return std::nullopt;
        total += *n;
    }
    return total;
}

bool encode(const Value &v, wire::Sink &sink, int depth)
{
    if (depth > wire::kMaxDepth)
        return false;
    ArrayHeader h{};
    h.classId = static_cast<uint8_t>(v.classId());
    h.flags = (v.isComplex() ? wire::kComplex : 0) | (v.isSparse() ? wire::kSparse : 0);
    h.ndim = v.dims().count;
    if (!wire::writeValue(sink, h) || !sink.write(v.dims().size, 8 * h.ndim))
        return false;
    if (v.isSparse()) {
        const uint64_t nzmax = v.nzmax(), nnz = v.jc()[v.cols()];
        return wire::writeValue(sink, nzmax) && sink.write(v.jc(), 8 * (v.cols() + 1)) &&
               sink.write(v.ir(), 8 * nnz) && sink.write(v.data(), 8 * nnz) &&
               (!v.isComplex() || sink.write(v.imagData(), 8 * nnz));
    }
    if (holdsElements(v.classId())) {
        const size_t bytes = v.numel() * lang::elementSize(v.classId());
        return sink.write(v.data(), bytes) && (!v.isComplex() || sink.write(v.imagData(), bytes));
    }
    if (v.isStruct()) {
        const auto count = static_cast<uint32_t>(v.fieldNames().size());
        if (!wire::writeValue(sink, count))
            return false;
        for (const auto &name : v.fieldNames())
            if (!wire::writeText(sink, name))
                return false;
    }
    const uint64_t slots = v.isStruct() ? v.numel() * v.fieldNames().size() : v.numel();
    for (uint64_t k = 0; k < slots; ++k) {
        const Value &child = v.item(k);
        const uint8_t present = isUnset(child) ? 0 : 1;
        if (!wire::writeValue(sink, present) || (present && !encode(child, sink, depth + 1)))
            return false;
    }
    return true;
}

bool knownClass(uint8_t id)
{
    return id >= 1 && id <= 15 && id != 5;
}

// Every size is checked against the bytes left before anything is
// allocated, as in the array library's decoder.
class Decoder {
public:
    Decoder(wire::Source &source, std::string &error, Value *reusable)
        : in_(source), error_(error), reusable_(reusable)
    {
    }

    std::optional<Value> value(int depth)
    {
        if (depth > wire::kMaxDepth)
            return fail("arrays nested too deeply");
        ArrayHeader h{};
        if (!wire::readValue(in_, h))
            return fail("truncated array header");
        if (h.ndim < 2 || h.ndim > wire::kMaxDims || h.reserved != 0 || !knownClass(h.classId) ||
            (h.flags & ~(wire::kComplex | wire::kSparse)))
            return fail("bad array header");
        std::vector<uint64_t> sizes(h.ndim);
        if (!in_.read(sizes.data(), 8 * sizes.size()))
            return fail("truncated dimensions");
        lang::Dims dims;
        uint64_t numel = 1;
        for (size_t k = 0; k < sizes.size(); ++k) {
            if (sizes[k] != 0 && numel > UINT64_MAX / sizes[k])
                return fail("element count overflows");
            numel *= sizes[k];
            if (k >= lang::Dims::kMax && sizes[k] != 1)
                return fail("too many dimensions for the interpreter");
        }
        dims.count = static_cast<uint8_t>(std::min<size_t>(sizes.size(), lang::Dims::kMax));
        std::copy(sizes.begin(), sizes.begin() + dims.count, dims.size);
        const auto cls = static_cast<ClassId>(h.classId);
        const bool complex = h.flags & wire::kComplex;
        if (h.flags & wire::kSparse)
            return sparse(cls, dims, h.ndim, complex);
        if (holdsElements(cls))
            return full(cls, dims, numel, complex, depth == 0 ? reusable_ : nullptr);
        if (complex)
            return fail("complex container");
        return container(cls, dims, numel, depth);
    }

private:
    std::nullopt_t fail(const char *why)
    {
        if (error_.empty())
            error_ = why;
        return std::nullopt;
    }

    bool fits(uint64_t count, uint64_t each) const { return each == 0 || count <= in_.remaining() / each; }

    static bool canReuse(const Value *v, ClassId cls, const lang::Dims &dims, bool complex)
    {
        return v && v->ownsPayloadAlone() && !v->isSparse() && v->classId() == cls &&
               v->isComplex() == complex && v->dims() == dims;
    }

    std::optional<Value> full(ClassId cls, const lang::Dims &dims, uint64_t numel, bool complex,
                              Value *reusable)
    {
        if (complex && !lang::isNumericClass(cls))
            return fail("complex array of a class without imaginary part");
        const uint64_t es = lang::elementSize(cls);
        if (!fits(numel, es * (complex ? 2 : 1)))
            return fail("element data truncated");
        Value fresh;
        const bool reuse = canReuse(reusable, cls, dims, complex);
        if (!reuse)
            fresh = Value::uninitialized(dims, cls, complex);
        Value &v = reuse ? *reusable : fresh;
        if (!in_.read(v.data(), numel * es) || (complex && !in_.read(v.imagData(), numel * es)))
            return fail("element data truncated");
        return std::move(v);
    }

    std::optional<Value> sparse(ClassId cls, const lang::Dims &dims, uint16_t ndim, bool complex)
    {
        if (ndim != 2 || cls != ClassId::Double)
            return fail("bad sparse array");
        uint64_t nzmax = 0;
        const uint64_t rows = dims.size[0], cols = dims.size[1];
        if (!wire::readValue(in_, nzmax) || !fits(cols, 8))
            return fail("sparse storage truncated");
        std::vector<uint64_t> jc(cols + 1);
        if (!in_.read(jc.data(), 8 * jc.size()))
            return fail("sparse storage truncated");
        for (size_t j = 0; j + 1 < jc.size(); ++j)
            if (jc[j] > jc[j + 1])
                return fail("bad sparse column starts");
        const uint64_t nnz = jc.back();
        const uint64_t cells = rows && cols > UINT64_MAX / rows ? UINT64_MAX : rows * cols;
        if (jc[0] != 0 || nnz > nzmax || !fits(nnz, complex ? 24 : 16) ||
            nzmax - nnz > std::max<uint64_t>(cells, wire::kSparseSlack))
            return fail("bad sparse storage");
        Value v = Value::sparse(rows, cols, nzmax, complex);
        std::copy(jc.begin(), jc.end(), v.jc());
        if (!in_.read(v.ir(), 8 * nnz) || !in_.read(v.data(), 8 * nnz) ||
            (complex && !in_.read(v.imagData(), 8 * nnz)))
            return fail("sparse storage truncated");
        for (uint64_t k = 0; k < nnz; ++k)
            if (v.ir()[k] >= rows)
                return fail("sparse row index out of range");
        return v;
    }

    bool fieldNames(std::vector<std::string> &names)
    {
        uint32_t count = 0;
        if (!wire::readValue(in_, count) || count > wire::kMaxFields || !fits(count, 4))
            return false;
        names.resize(count);
        for (auto &name : names)
            if (!wire::readText(in_, name, wire::kMaxFieldName) || name.empty())
                return false;
        return true;
    }

    std::optional<Value> container(ClassId cls, const lang::Dims &dims, uint64_t numel, int depth)
    {
        std::vector<std::string> names;
        if (cls == ClassId::Struct && !fieldNames(names))
            return fail("bad field names");
        const uint64_t slots = cls == ClassId::Struct ? numel * names.size() : numel;
        if (!fits(slots, 1))
            return fail("container elements truncated");
        Value v = cls == ClassId::Struct ? Value::structArray(dims, std::move(names)) : Value::cell(dims);
        for (uint64_t k = 0; k < slots; ++k) {
            uint8_t present = 0;
            if (!wire::readValue(in_, present) || present > 1)
                return fail("bad element marker");
            if (!present)
                continue;
            auto child = value(depth + 1);
            if (!child)
                return std::nullopt;
            v.item(k) = std::move(*child);
        }
        return v;
    }

    wire::Source &in_;
    std::string &error_;
    Value *reusable_;
};

}  // namespace

std::optional<uint64_t> encodedSize(const Value &value)
{
    return sizeOf(value, 0);
}

bool encodeValue(const Value &value, wire::Sink &sink)
{
    return encode(value, sink, 0);
}

std::optional<Value> decodeValue(wire::Source &source, std::string &error, Value *reusable)
{
    error.clear();
    return Decoder(source, error, reusable).value(0);
}

}  // namespace eng
