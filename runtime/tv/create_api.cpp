// Creation operations of the C interface, in every width.
#include <cstring>
#include <new>
#include <type_traits>

#include "array.h"
#include "creation_failure.h"
#include "registry.h"
#include "runtime/tv/tvhost.h"

namespace {

using tv::Dims;

// A real scalar goes into the parked record when there is one (array.h),
// with no call but the one that enters it in the open scope.
tvArray realScalar(double value)
{
    // Null here means that no record is parked, and the scalar is then built the ordinary way.
    tv::Array *a = tv::unparkRealScalar();
    if (!a)
        return tv::makeRealScalar(value);
    // The parked record is still a real scalar's, so its value is all that has to be written.
    std::memcpy(a->real.data(), &value, sizeof value);
    try {
        tv::enterArray(a);
    } catch (const std::bad_alloc &) {
        // The record is in no scope at this point, so it is parked again rather than lost, and the
        // shortfall is noted for reported() to pass on.
        tv::parkRealScalar(a);
        tv::noteShortfall(tv::Shortfall::Memory);
        return nullptr;
    }
    return a;
}

// The test is compiled only for signed types; one template can then serve sizes of either kind.
template <typename Size>
bool negative(Size v)
{
    if constexpr (std::is_signed_v<Size>)
        return v < 0;
    else
        return false;
}

// Dimension lists of any width; nothing when a size is negative or the
// list is missing.
// Reading the caller's lists allocates as well: running out of memory
// there is one more way for creation to give null.
template <typename Size>
std::optional<Dims> dimsFrom(Size ndim, const Size *dims)
{
    // A count of zero needs no list, so a null list is accepted with it and gives an empty Dims.
    if (negative(ndim) || (ndim > 0 && !dims))
        return std::nullopt;
    try {
        Dims out;
        for (Size i = 0; i < ndim; ++i) {
            // Each size is tested before it is widened: -1 cast to uint64_t would become 2^64 - 1
            // and pass for a huge dimension.
            if (negative(dims[i]))
                return std::nullopt;
            out.push_back(static_cast<uint64_t>(dims[i]));
        }
        return out;
    } catch (const std::bad_alloc &) {
        tv::noteShortfall(tv::Shortfall::Memory);
        return std::nullopt;
    }
}

// Both sizes go through dimsFrom, so they get the same test for negatives and the same handling of
// a lack of memory as a caller's list.
template <typename Size>
std::optional<Dims> matrixDims(Size m, Size n)
{
    Size both[] = {m, n};
    return dimsFrom(Size(2), both);
}

// Copies the names, so the caller's strings are not needed afterwards. No fields at all is a
// valid, empty list, which differs from the nullopt given for a negative count, a missing list or
// a null name among the others.
std::optional<std::vector<std::string>> fieldList(int nfields, const char **names)
{
    if (nfields < 0 || (nfields > 0 && !names))
        return std::nullopt;
    try {
        std::vector<std::string> out;
        for (int i = 0; i < nfields; ++i) {
            if (!names[i])
                return std::nullopt;
            out.emplace_back(names[i]);
        }
        return out;
    } catch (const std::bad_alloc &) {
        tv::noteShortfall(tv::Shortfall::Memory);
        return std::nullopt;
    }
}

template <typename Size>
tvArray matrix(Size m, Size n, tvClassID cls, tvComplexity c)
{
    // Bad arguments return before anything notes a shortfall, so failedCreation stays silent about
    // them.
    if (negative(m) || negative(n))
        return nullptr;
    // Any flag other than tvCOMPLEX makes a real array.
    return tv::makeMatrix(static_cast<uint64_t>(m), static_cast<uint64_t>(n), cls, c == tvCOMPLEX);
}

// A real 1x1 double is what modules make most, typically for their
// result: it skips the general path's checks and sizing.
template <typename Size>
tvArray doubleMatrix(Size m, Size n, tvComplexity c)
{
    if (m == 1 && n == 1 && c == tvREAL)
        return realScalar(0.0);
    return matrix(m, n, tvDOUBLE_CLASS, c);
}

// An empty optional means that dimsFrom has already refused the sizes, and it simply turns into a
// null array.
tvArray numeric(std::optional<Dims> dims, tvClassID cls, tvComplexity c)
{
    return dims ? tv::makeNumeric(std::move(*dims), cls, c == tvCOMPLEX) : nullptr;
}

// The field names are read even when the dimensions were refused; an array is made only when both
// lists came through.
tvArray structArray(std::optional<Dims> dims, int nfields, const char **names)
{
    auto fields = fieldList(nfields, names);
    return dims && fields ? tv::makeStruct(std::move(*dims), *fields) : nullptr;
}

tvArray cellArray(std::optional<Dims> dims)
{
    return dims ? tv::makeCell(std::move(*dims)) : nullptr;
}

} // namespace

extern "C" {

// The three widths of this operation differ only in the type of m and n, and doubleMatrix is
// instantiated for each.
tvArray tvCreateDoubleMatrix(tvSize m, tvSize n, tvComplexity c)
{
    tvArray made = doubleMatrix(m, n, c);
    return tv::reported(made);
}

tvArray tvCreateDoubleMatrix_700(tvSize700 m, tvSize700 n, tvComplexity c)
{
    tvArray made = doubleMatrix(m, n, c);
    return tv::reported(made);
}

tvArray tvCreateDoubleMatrix_730(tvSize730 m, tvSize730 n, tvComplexity c)
{
    tvArray made = doubleMatrix(m, n, c);
    return tv::reported(made);
}

tvArray tvCreateDoubleScalar(double value)
{
    tvArray made = realScalar(value);
    return tv::reported(made);
}

tvArray tvCreateString(const char *text)
{
    // A null text is a bad argument, so it returns without going through failedCreation.
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    // The text becomes one row without its terminating zero: "abc" makes a 1x3 array and copies 3
    // bytes, and an empty text makes a 1x0 array and copies none.
    tvArray a = matrix<tvSize730>(1, length, tvCHAR_CLASS, tvREAL);
    if (!a)
        return tv::failedCreation();
    std::memcpy(tv::cast(a)->real.data(), text, length);
    return a;
}

tvArray tvCreateStructArray(tvSize ndim, const tvSize *dims, int nfields, const char **fieldNames)
{
    // Making and reporting are separate statements on purpose. The Dims and the field names are
    // temporaries of this one and are gone when it ends, whereas inside a single expression they
    // would still be alive when the handler runs, and would leak if it did not return.
    tvArray made = structArray(dimsFrom(ndim, dims), nfields, fieldNames);
    return tv::reported(made);
}

tvArray tvCreateStructArray_700(tvSize700 ndim, const tvSize700 *dims, int nfields,
                                const char **fieldNames)
{
    tvArray made = structArray(dimsFrom(ndim, dims), nfields, fieldNames);
    return tv::reported(made);
}

tvArray tvCreateStructArray_730(tvSize730 ndim, const tvSize730 *dims, int nfields,
                                const char **fieldNames)
{
    tvArray made = structArray(dimsFrom(ndim, dims), nfields, fieldNames);
    return tv::reported(made);
}

tvArray tvCreateStructMatrix_730(tvSize730 m, tvSize730 n, int nfields, const char **fieldNames)
{
    tvArray made = structArray(matrixDims(m, n), nfields, fieldNames);
    return tv::reported(made);
}

tvArray tvCreateCellMatrix_730(tvSize730 m, tvSize730 n)
{
    tvArray made = cellArray(matrixDims(m, n));
    return tv::reported(made);
}

tvArray tvCreateCellArray_730(tvSize730 ndim, const tvSize730 *dims)
{
    // As with structs, the dimension list must be gone before reported() can reach the handler,
    // hence the two statements.
    tvArray made = cellArray(dimsFrom(ndim, dims));
    return tv::reported(made);
}

tvArray tvCreateNumericArray_730(tvSize730 ndim, const tvSize730 *dims, tvClassID cls,
                                 tvComplexity c)
{
    tvArray made = numeric(dimsFrom(ndim, dims), cls, c);
    return tv::reported(made);
}

// The array is laid over blocks that the caller hands in together with the function that releases
// them, instead of over storage allocated here.
tvArray tvCreateNumericArrayOver_730(tvSize730 ndim, const tvSize730 *dims, tvClassID cls, void *real, void *imag,
                                     size_t blockBytes, tvBlockRelease release)
{
    std::optional<Dims> shape = dimsFrom(ndim, dims);
    if (!shape) {
        // makeNumericOver never sees the blocks when the dimensions are refused, so they have to
        // be released here. Either may be null, as imag is for real data, and is then skipped.
        for (void *block : {real, imag})
            if (block)
                release(block);
        return nullptr;
    }
    // The shape is moved into the call, which leaves no dimension list behind in this function for
    // a handler that does not return to strand.
    tvArray made = tv::makeNumericOver(std::move(*shape), cls, real, imag, blockBytes, release);
    return tv::reported(made);
}

tvArray tvCreateNumericMatrix_730(tvSize730 m, tvSize730 n, tvClassID cls, tvComplexity c)
{
    tvArray made = matrix(m, n, cls, c);
    return tv::reported(made);
}

// Logical and char matrices have no complex form here, so the flag is fixed to tvREAL.
tvArray tvCreateLogicalMatrix_730(tvSize730 m, tvSize730 n)
{
    tvArray made = matrix(m, n, tvLOGICAL_CLASS, tvREAL);
    return tv::reported(made);
}

tvArray tvCreateCharMatrix_730(tvSize730 m, tvSize730 n)
{
    tvArray made = matrix(m, n, tvCHAR_CLASS, tvREAL);
    return tv::reported(made);
}

// The sizes go straight to makeSparse, without the tests of dimsFrom or matrix.
tvArray tvCreateSparse_730(tvSize730 m, tvSize730 n, tvSize730 nzmax, tvComplexity c)
{
    tvArray made = tv::makeSparse(m, n, nzmax, c == tvCOMPLEX);
    return tv::reported(made);
}

} // extern "C"
