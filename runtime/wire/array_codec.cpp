#include "array_codec.h"

#include <algorithm>
#include <vector>

#include "array_format.h"

namespace wire {
namespace {

bool holdsElements(tvClassID cls)
{
    return cls == tvLOGICAL_CLASS || cls == tvCHAR_CLASS ||
           (cls >= tvDOUBLE_CLASS && cls <= tvUINT64_CLASS);
}

struct Shape {
    std::vector<tvSize730> dims;
    uint64_t numel = 1;
};

Shape shapeOf(const tvArray_tag *a)
{
    Shape s;
    const uint64_t *d = a->get_dimensions();
    const auto ndim = tvGetNumberOfDimensions_730(a);
    s.dims.assign(d, d + ndim);
    for (auto n : s.dims)
        s.numel *= n;
    return s;
}

uint64_t sparseCount(const tvArray_tag *a)
{
    return tvGetJc_730(a)[a->get_dimensions()[1]];
}

std::optional<uint64_t> sizeOf(const tvArray_tag *a, int depth);

std::optional<uint64_t> childSize(const tvArray_tag *child, int depth)
{
    if (!child)
        return 1;
    auto n = sizeOf(child, depth + 1);
    return n ? std::optional<uint64_t>(*n + 1) : std::nullopt;
}

std::optional<uint64_t> sizeOf(const tvArray_tag *a, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    const tvClassID cls = tvGetClassID(a);
    const Shape s = shapeOf(a);
    uint64_t total = sizeof(ArrayHeader) + 8 * s.dims.size();
    if (tvIsSparse(a)) {
        if (cls != tvDOUBLE_CLASS)
            return std::nullopt;
        const uint64_t nnz = sparseCount(a);
        const uint64_t parts = tvIsComplex(a) ? 2 : 1;
        return total + 8 + 8 * (s.dims[1] + 1) + 8 * nnz + parts * nnz * tvGetElementSize(a);
    }
    if (holdsElements(cls)) {
        const uint64_t parts = tvIsComplex(a) ? 2 : 1;
        return total + parts * s.numel * tvGetElementSize(a);
    }
    if (cls == tvCELL_CLASS) {
        for (uint64_t k = 0; k < s.numel; ++k) {
            auto n = childSize(tvGetCell_730(a, k), depth);
            if (!n)
                return std::nullopt;
            total += *n;
        }
        return total;
    }
    if (cls == tvSTRUCT_CLASS) {
        const int nf = tvGetNumberOfFields(a);
        total += 4;
        for (int f = 0; f < nf; ++f)
            total += textSize(tvGetFieldNameByNumber(a, f));
        for (uint64_t k = 0; k < s.numel; ++k)
            for (int f = 0; f < nf; ++f) {
                auto n = childSize(tvGetFieldByNumber_730(a, k, f), depth);
                if (!n)
                    return std::nullopt;
                total += *n;
            }
        return total;
    }
    return std::nullopt;
}

bool encode(const tvArray_tag *a, Sink &sink, int depth);

bool encodeChild(const tvArray_tag *child, Sink &sink, int depth)
{
    const uint8_t present = child ? 1 : 0;
    return writeValue(sink, present) && (!child || encode(child, sink, depth + 1));
}

bool encodeSparse(const tvArray_tag *a, uint64_t cols, Sink &sink)
{
    const uint64_t nzmax = tvGetNzmax_730(a);
    const uint64_t nnz = sparseCount(a);
    const size_t bytes = nnz * tvGetElementSize(a);
    return writeValue(sink, nzmax) && sink.write(tvGetJc_730(a), 8 * (cols + 1)) &&
           sink.write(tvGetIr_730(a), 8 * nnz) && sink.write(tvGetData(a), bytes) &&
           (!tvIsComplex(a) || sink.write(tvGetImagData(a), bytes));
}

bool encode(const tvArray_tag *a, Sink &sink, int depth)
{
    if (depth > kMaxDepth)
        return false;
    const tvClassID cls = tvGetClassID(a);
    const Shape s = shapeOf(a);
    ArrayHeader h{};
    h.classId = static_cast<uint8_t>(cls);
    h.flags = (tvIsComplex(a) ? kComplex : 0) | (tvIsSparse(a) ? kSparse : 0);
    h.ndim = static_cast<uint16_t>(s.dims.size());
    if (!writeValue(sink, h) || !sink.write(s.dims.data(), 8 * s.dims.size()))
        return false;
    if (tvIsSparse(a))
        return encodeSparse(a, s.dims[1], sink);
    if (holdsElements(cls)) {
        const size_t bytes = s.numel * tvGetElementSize(a);
        return sink.write(tvGetData(a), bytes) && (!tvIsComplex(a) || sink.write(tvGetImagData(a), bytes));
    }
    if (cls == tvCELL_CLASS) {
        for (uint64_t k = 0; k < s.numel; ++k)
            if (!encodeChild(tvGetCell_730(a, k), sink, depth))
                return false;
        return true;
    }
    if (cls != tvSTRUCT_CLASS)
        return false;
    const int nf = tvGetNumberOfFields(a);
    const uint32_t count = static_cast<uint32_t>(nf);
    if (!writeValue(sink, count))
        return false;
    for (int f = 0; f < nf; ++f)
        if (!writeText(sink, tvGetFieldNameByNumber(a, f)))
            return false;
    for (uint64_t k = 0; k < s.numel; ++k)
        for (int f = 0; f < nf; ++f)
            if (!encodeChild(tvGetFieldByNumber_730(a, k, f), sink, depth))
                return false;
    return true;
}

// Decoding: every size is checked against the bytes left in the message
// before anything is allocated, so a corrupt message cannot ask for more
// memory than it carries.
class Decoder {
public:
    Decoder(Source &source, std::string &error) : in_(source), error_(error) {}

    tvArray array(int depth)
    {
        if (depth > kMaxDepth)
            return fail("arrays nested too deeply");
        ArrayHeader h{};
        if (!readValue(in_, h))
            return fail("truncated array header");
        if (h.ndim < 2 || h.ndim > kMaxDims || h.reserved != 0)
            return fail("bad dimension count");
        std::vector<tvSize730> dims(h.ndim);
        if (!in_.read(dims.data(), 8 * dims.size()))
            return fail("truncated dimensions");
        uint64_t numel = 1;
        for (auto d : dims) {
            if (d != 0 && numel > UINT64_MAX / d)
                return fail("element count overflows");
            numel *= d;
        }
        const auto cls = static_cast<tvClassID>(h.classId);
        const bool complex = h.flags & kComplex;
        if (h.flags & ~(kComplex | kSparse))
            return fail("unknown array flags");
        if (h.flags & kSparse)
            return sparse(cls, dims, complex);
        if (holdsElements(cls))
            return full(cls, dims, numel, complex);
        if (complex)
            return fail("complex container");
        if (cls == tvCELL_CLASS)
            return cell(dims, numel, depth);
        if (cls == tvSTRUCT_CLASS)
            return record(dims, numel, depth);
        return fail("unknown array class");
    }

private:
    tvArray fail(const char *why)
    {
        if (error_.empty())
            error_ = why;
        return nullptr;
    }

    // Reads into an array made by the caller, destroying it on failure.
    tvArray fill(tvArray a, void *data, uint64_t bytes, const char *why)
    {
        if (bytes && !in_.read(data, bytes)) {
            tvDestroyArray(a);
            return fail(why);
        }
        return a;
    }

    bool fits(uint64_t count, uint64_t each) const
    {
        return each == 0 || count <= in_.remaining() / each;
    }

    tvArray full(tvClassID cls, const std::vector<tvSize730> &dims, uint64_t numel, bool complex)
    {
        if (complex && !(cls >= tvDOUBLE_CLASS && cls <= tvUINT64_CLASS))
            return fail("complex array of a class without imaginary part");
        tvArray a = tvCreateNumericArray_730(dims.size(), dims.data(), cls, complex ? tvCOMPLEX : tvREAL);
        if (!a)
            return fail("cannot create array");
        const uint64_t each = tvGetElementSize(a) * (complex ? 2 : 1);
        if (!fits(numel, each)) {
            tvDestroyArray(a);
            return fail("element data truncated");
        }
        const uint64_t bytes = numel * tvGetElementSize(a);
        if (!fill(a, tvGetData(a), bytes, "element data truncated"))
            return nullptr;
        return complex ? fill(a, tvGetImagData(a), bytes, "imaginary data truncated") : a;
    }

    tvArray sparse(tvClassID cls, const std::vector<tvSize730> &dims, bool complex)
    {
        if (dims.size() != 2 || cls != tvDOUBLE_CLASS)
            return fail("bad sparse array");
        uint64_t nzmax = 0;
        if (!readValue(in_, nzmax) || !fits(dims[1], 8))
            return fail("sparse storage truncated");
        std::vector<uint64_t> jc(dims[1] + 1);
        if (!in_.read(jc.data(), 8 * jc.size()))
            return fail("sparse storage truncated");
        for (size_t j = 0; j + 1 < jc.size(); ++j)
            if (jc[j] > jc[j + 1])
                return fail("bad sparse column starts");
        const uint64_t nnz = jc.back();
        if (jc[0] != 0 || nnz > nzmax || !fits(nnz, complex ? 24 : 16))
            return fail("bad sparse column starts");
        // Spare room is not carried, so it is bounded by the shape: a few
        // bytes must not make the receiver reserve gigabytes.
        const uint64_t cells = dims[0] && dims[1] > UINT64_MAX / dims[0] ? UINT64_MAX : dims[0] * dims[1];
        if (nzmax - nnz > std::max<uint64_t>(cells, kSparseSlack))
            return fail("bad sparse capacity");
        tvArray a = tvCreateSparse_730(dims[0], dims[1], nzmax, complex ? tvCOMPLEX : tvREAL);
        if (!a)
            return fail("cannot create sparse array");
        std::copy(jc.begin(), jc.end(), tvGetJc_730(a));
        const uint64_t bytes = nnz * tvGetElementSize(a);
        if (!fill(a, tvGetIr_730(a), 8 * nnz, "sparse storage truncated") ||
            !fill(a, tvGetData(a), bytes, "sparse storage truncated"))
            return nullptr;
        for (uint64_t k = 0; k < nnz; ++k)
            if (tvGetIr_730(a)[k] >= dims[0]) {
                tvDestroyArray(a);
                return fail("sparse row index out of range");
            }
        return complex ? fill(a, tvGetImagData(a), bytes, "sparse storage truncated") : a;
    }

    // A presence byte and, when set, the value; false on failure.
    bool child(int depth, tvArray &out)
    {
        uint8_t present = 0;
        out = nullptr;
        if (!readValue(in_, present) || present > 1) {
            fail("bad element marker");
            return false;
        }
        if (!present)
            return true;
        out = array(depth + 1);
        return out != nullptr;
    }

    tvArray cell(const std::vector<tvSize730> &dims, uint64_t numel, int depth)
    {
        if (!fits(numel, 1))
            return fail("cell elements truncated");
        tvArray c = tvCreateCellArray_730(dims.size(), dims.data());
        if (!c)
            return fail("cannot create cell array");
        for (uint64_t k = 0; k < numel; ++k) {
            tvArray v = nullptr;
            if (!child(depth, v)) {
                tvDestroyArray(c);
                return nullptr;
            }
            if (v)
                tvSetCell_730(c, k, v);
        }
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

    tvArray record(const std::vector<tvSize730> &dims, uint64_t numel, int depth)
    {
        std::vector<std::string> names;
        if (!fieldNames(names))
            return fail("bad field names");
        if (!names.empty() && !fits(numel, names.size()))
            return fail("struct values truncated");
        std::vector<const char *> ptrs;
        for (auto &n : names)
            ptrs.push_back(n.c_str());
        tvArray s = tvCreateStructArray_730(dims.size(), dims.data(), static_cast<int>(names.size()),
                                            ptrs.data());
        if (!s)
            return fail("cannot create struct array");
        for (uint64_t k = 0; k < numel; ++k)
            for (int f = 0; f < static_cast<int>(names.size()); ++f) {
                tvArray v = nullptr;
                if (!child(depth, v)) {
                    tvDestroyArray(s);
                    return nullptr;
                }
                if (v)
                    tvSetFieldByNumber_730(s, k, f, v);
            }
        return s;
    }

    Source &in_;
    std::string &error_;
};

}  // namespace

std::optional<uint64_t> encodedSize(const tvArray_tag *array)
{
    return array ? sizeOf(array, 0) : std::nullopt;
}

bool encodeArray(const tvArray_tag *array, Sink &sink)
{
    return array && encode(array, sink, 0);
}

tvArray decodeArray(Source &source, std::string &error)
{
    error.clear();
    return Decoder(source, error).array(0);
}

}  // namespace wire
