#include "bridge.h"

#include <cstring>
#include <memory>

#include "../tv/tvhost.h"
#include "../lang/error.h"
#include "../lang/nesting.h"

namespace lang {

namespace {

tvArray checked(tvArray a)
{
    if (!a) raise("Out of memory: the host array could not be made.");
    return a;
}

std::vector<tvSize730> hostDims(const Dims &d)
{
    std::vector<tvSize730> out(d.count);
    for (int k = 0; k < d.count; ++k) out[k] = d.size[k];
    return out;
}

// Dimensions past the fourth fold into the fourth, keeping every element.
Dims valueDims(const tvArray_tag *a)
{
    tvSize730 n = tvGetNumberOfDimensions_730(a);
    const uint64_t *sizes = a->get_dimensions();
    Dims d;
    d.count = static_cast<uint8_t>(n < 2 ? 2 : n > Dims::kMax ? Dims::kMax : n);
    for (int k = 0; k < d.count; ++k) d.size[k] = k < static_cast<int>(n) ? sizes[k] : 1;
    for (tvSize730 k = Dims::kMax; k < n; ++k) d.size[Dims::kMax - 1] *= sizes[k];
    d.trim();
    return d;
}

tvArray sparseToHost(const Value &v)
{
    uint64_t nnz = v.jc()[v.cols()];
    tvArray a = checked(tvCreateSparse_730(v.rows(), v.cols(), nnz ? nnz : 1, v.isComplex() ? tvCOMPLEX : tvREAL));
    std::memcpy(tvGetJc_730(a), v.jc(), (v.cols() + 1) * sizeof(uint64_t));
    if (nnz) {
        std::memcpy(tvGetIr_730(a), v.ir(), nnz * sizeof(uint64_t));
        std::memcpy(tvGetPr(a), v.re(), nnz * sizeof(double));
        if (v.isComplex()) std::memcpy(tvGetPi(a), v.im(), nnz * sizeof(double));
    }
    return a;
}

Value sparseFromHost(const tvArray_tag *a)
{
    uint64_t n = tvGetN(a);
    const uint64_t *jc = tvGetJc_730(a);
    uint64_t nnz = jc[n];
    Value v = Value::sparse(tvGetM(a), n, nnz, tvIsComplex(a));
    std::memcpy(v.jc(), jc, (n + 1) * sizeof(uint64_t));
    if (nnz) {
        std::memcpy(v.ir(), tvGetIr_730(a), nnz * sizeof(uint64_t));
        std::memcpy(v.re(), tvGetPr(a), nnz * sizeof(double));
        if (v.isComplex()) std::memcpy(v.im(), tvGetPi(a), nnz * sizeof(double));
    }
    return v;
}

// Cells and structs convert by recursion, each level owning what it has
// made so far: a value nested too deeply or an allocation that fails ends
// the conversion with an error and leaves no host array behind.
struct HostArrayRelease {
    void operator()(tvArray a) const { tvDestroyArray(a); }
};
using OwnedHostArray = std::unique_ptr<tvArray_tag, HostArrayRelease>;

tvArray cellToHost(const Value &v, const std::vector<tvSize730> &dims, int depth);
tvArray structToHost(const Value &v, const std::vector<tvSize730> &dims, int depth);

tvArray itemToHost(const Value &item, int depth)
{
    checkNesting(depth);
    if (item.isCell()) return cellToHost(item, hostDims(item.dims()), depth);
    if (item.isStruct()) return structToHost(item, hostDims(item.dims()), depth);
    return toHostArray(item);
}

tvArray cellToHost(const Value &v, const std::vector<tvSize730> &dims, int depth)
{
    OwnedHostArray a(checked(tvCreateCellArray_730(dims.size(), dims.data())));
    for (uint64_t k = 0; k < v.numel(); ++k) tvSetCell_730(a.get(), k, itemToHost(v.item(k), depth + 1));
    return a.release();
}

tvArray structToHost(const Value &v, const std::vector<tvSize730> &dims, int depth)
{
    std::vector<const char *> names;
    for (const std::string &f : v.fieldNames()) names.push_back(f.c_str());
    OwnedHostArray a(checked(tvCreateStructArray_730(dims.size(), dims.data(), static_cast<int>(names.size()),
                                                     names.data())));
    for (uint64_t r = 0; r < v.numel(); ++r)
        for (size_t f = 0; f < names.size(); ++f)
            tvSetFieldByNumber_730(a.get(), r, static_cast<int>(f),
                                   itemToHost(v.field(r, static_cast<int>(f)), depth + 1));
    return a.release();
}

Value cellFromHost(const tvArray_tag *a, const Dims &d, int depth);
Value structFromHost(const tvArray_tag *a, const Dims &d, int depth);

Value itemFromHost(const tvArray_tag *item, int depth)
{
    checkNesting(depth);
    if (tvIsCell(item)) return cellFromHost(item, valueDims(item), depth);
    if (tvIsStruct(item)) return structFromHost(item, valueDims(item), depth);
    return fromHostArray(item);
}

Value cellFromHost(const tvArray_tag *a, const Dims &d, int depth)
{
    Value v = Value::cell(d);
    for (uint64_t k = 0; k < v.numel(); ++k) v.item(k) = itemFromHost(tvGetCell_730(a, k), depth + 1);
    return v;
}

Value structFromHost(const tvArray_tag *a, const Dims &d, int depth)
{
    int nf = tvGetNumberOfFields(a);
    std::vector<std::string> names;
    for (int f = 0; f < nf; ++f) names.push_back(tvGetFieldNameByNumber(a, f));
    Value v = Value::structArray(d, names);
    for (uint64_t r = 0; r < v.numel(); ++r)
        for (int f = 0; f < nf; ++f) v.field(r, f) = itemFromHost(tvGetFieldByNumber_730(a, r, f), depth + 1);
    return v;
}

}  // namespace

tvArray toHostArray(const Value &v)
{
    if (v.isRealScalar()) return checked(tvCreateDoubleScalar(v.scalarValue()));
    if (v.isSparse()) return sparseToHost(v);
    std::vector<tvSize730> dims = hostDims(v.dims());
    if (v.isCell()) return cellToHost(v, dims, 0);
    if (v.isStruct()) return structToHost(v, dims, 0);
    tvArray a = checked(tvCreateNumericArray_730(dims.size(), dims.data(), static_cast<tvClassID>(v.classId()),
                                                 v.isComplex() ? tvCOMPLEX : tvREAL));
    size_t bytes = v.numel() * elementSize(v.classId());
    if (bytes) {
        std::memcpy(tvGetData(a), v.data(), bytes);
        if (v.isComplex()) std::memcpy(tvGetImagData(a), v.imagData(), bytes);
    }
    return a;
}

Value fromHostArray(const tvArray_tag *a)
{
    if (!a) return Value();
    // Most module results are real double scalars, read with one question.
    double x;
    if (tvGetRealScalar(a, &x)) return Value::scalar(x);
    tvClassID cls = tvGetClassID(a);
    if (tvIsSparse(a)) return sparseFromHost(a);
    Dims d = valueDims(a);
    if (cls == tvCELL_CLASS) return cellFromHost(a, d, 0);
    if (cls == tvSTRUCT_CLASS) return structFromHost(a, d, 0);
    ClassId lc = static_cast<ClassId>(cls);
    if (elementSize(lc) == 0) return Value();
    Value v = Value::uninitialized(d, lc, tvIsComplex(a));
    size_t bytes = v.numel() * elementSize(lc);
    if (bytes) {
        std::memcpy(v.data(), tvGetData(a), bytes);
        if (v.isComplex()) std::memcpy(v.imagData(), tvGetImagData(a), bytes);
    }
    return v;
}

}  // namespace lang
