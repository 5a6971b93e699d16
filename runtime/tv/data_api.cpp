// Shape, data and class questions of the C interface.
#include <cmath>
#include <cstring>
#include <new>

#include "array.h"
#include "registry.h"
#include "runtime/tv/tvhost.h"

namespace {

using tv::cast;

// The first stored element of a sparse array if it lies at (0, 0).
double firstSparseValue(const tv::Array &a)
{
    const tv::ArrayParts &sparse = *a.parts;
    // jc holds where each column's elements begin, so jc[1] is the number stored in column 0. With
    // jc = {0, 0, 1} the first stored element belongs to column 1 and the answer is 0. The size
    // and count tests come first because ir[0] may be read only when an element exists.
    if (sparse.jc.size() < 2 || sparse.jc[1] == 0 || sparse.ir[0] != 0)
        return 0.0;
    double v;
    std::memcpy(&v, a.real.data(), sizeof v);
    return v;
}

// The storage is plain bytes, so the value is copied out rather than read through a cast pointer.
// The caller must know that at least one T is there. Large 64-bit integers are rounded: 2^53 + 1
// comes out as 2^53.
template <typename T>
double firstAs(const tv::Array &a)
{
    T v;
    std::memcpy(&v, a.real.data(), sizeof v);
    return static_cast<double>(v);
}

double firstValue(const tv::Array &a)
{
    // Sparse arrays go first: their first stored value need not be the element at (0, 0), so the
    // general reading below would be wrong for them.
    if (a.sparse)
        return firstSparseValue(a);
    // Containers and empty arrays have no number to read, and firstAs would copy bytes that are
    // not an element.
    if (tv::holdsArrays(a) || tv::numberOfElements(a) == 0)
        return 0.0;
    switch (a.cls) {
    case tvDOUBLE_CLASS: return firstAs<double>(a);
    case tvSINGLE_CLASS: return firstAs<float>(a);
    case tvINT8_CLASS: return firstAs<int8_t>(a);
    case tvUINT8_CLASS: return firstAs<uint8_t>(a);
    case tvINT16_CLASS: return firstAs<int16_t>(a);
    case tvUINT16_CLASS: return firstAs<uint16_t>(a);
    case tvINT32_CLASS: return firstAs<int32_t>(a);
    case tvUINT32_CLASS: return firstAs<uint32_t>(a);
    case tvINT64_CLASS: return firstAs<int64_t>(a);
    case tvUINT64_CLASS: return firstAs<uint64_t>(a);
    // Any nonzero byte counts as true and gives exactly 1.0.
    case tvLOGICAL_CLASS: return firstAs<uint8_t>(a) ? 1.0 : 0.0;
    // Read as unsigned, so that a byte of 200 gives 200 and not -56.
    case tvCHAR_CLASS: return firstAs<unsigned char>(a);
    default: return 0.0;
    }
}

// All dimensions after the first are folded into one: 2x3x4 has 3 * 4 = 12 columns, so rows times
// columns is still the number of elements.
uint64_t columns(const tv::Array &a)
{
    uint64_t n = 1;
    for (size_t i = 1; i < a.dims.size(); ++i)
        n *= a.dims[i];
    return n;
}

// Structs and cells keep their values in parts, not in real, so they have no data pointer to give.
// The const is cast away because the C interface takes a const array yet returns writable data.
void *realData(const tvArray_tag *a)
{
    if (!a || tv::holdsArrays(*cast(a)))
        return nullptr;
    return const_cast<std::byte *>(cast(a)->real.data());
}

bool isRealScalar(const tv::Array &a)
{
    return a.cls == tvDOUBLE_CLASS && !a.complex && !a.sparse && a.dims.size() == 2 && a.dims[0] == 1 &&
           a.dims[1] == 1;
}

void *imagData(const tvArray_tag *a)
{
    if (!a || !cast(a)->complex)
        return nullptr;
    return const_cast<std::byte *>(cast(a)->imag.data());
}

} // namespace

// Points into the array's own list, so a later tvSetDimensions_730 may leave it stale.
const uint64_t *tvArray_tag::get_dimensions() const { return cast(this)->dims.data(); }

tvClassID tvArray_tag::_get_class_id_non_trivial() const { return cast(this)->cls; }

extern "C" {

// The class is not checked: for anything but doubles the pointer has the wrong element type, so
// callers need to ask tvIsDouble first.
double *tvGetPr(const tvArray_tag *a) { return static_cast<double *>(realData(a)); }
double *tvGetPi(const tvArray_tag *a) { return static_cast<double *>(imagData(a)); }
void *tvGetData(const tvArray_tag *a) { return realData(a); }
void *tvGetImagData(const tvArray_tag *a) { return imagData(a); }

tvSize tvGetM(const tvArray_tag *a) { return a ? static_cast<tvSize>(cast(a)->dims[0]) : 0; }
tvSize tvGetN(const tvArray_tag *a) { return a ? static_cast<tvSize>(columns(*cast(a))) : 0; }

tvSize tvGetNumberOfElements(const tvArray_tag *a)
{
    return a ? static_cast<tvSize>(tv::numberOfElements(*cast(a))) : 0;
}

tvSize730 tvGetNumberOfDimensions_730(const tvArray_tag *a) { return a ? cast(a)->dims.size() : 0; }

double tvGetScalar(const tvArray_tag *a) { return a ? firstValue(*cast(a)) : 0.0; }

// On false, *value is left as it was.
bool tvGetRealScalar(const tvArray_tag *a, double *value)
{
    if (!a || !value || !isRealScalar(*cast(a)))
        return false;
    std::memcpy(value, cast(a)->real.data(), sizeof *value);
    return true;
}

double *tvRealScalarElement(tvArray a)
{
    // The liveness test has to come first, since it compares the address without following it,
    // while the other two read the record. An array stored in a container is refused, as its
    // container still refers to it.
    if (!tv::isLiveRecord(a) || cast(a)->container || !isRealScalar(*cast(a)))
        return nullptr;
    return reinterpret_cast<double *>(cast(a)->real.data());
}

bool tvTakeRealScalar(tvArray a, double *value)
{
    // With nowhere to put the value, the array is not even looked at and stays as it is.
    const double *element = value ? tvRealScalarElement(a) : nullptr;
    if (!element)
        return false;
    *value = *element;
    // A real scalar holds no other array and, unstored, is in none: it
    // goes without the walk of destroy, and its record is kept ready for
    // the next one.
    tv::Array *scalar = cast(a);
    // The scalar must leave its scope before it is parked, because realScalar enters the same
    // record again when it reuses it.
    tv::leaveArray(scalar);
    tv::parkRealScalar(scalar);
    return true;
}

bool tvTakeRealScalarResult(tvArray result, double *value, const tvArray_tag *const *args, double **elements,
                            size_t count)
{
    // The arguments are looked up before the result is taken and its record parked. Every entry of
    // elements is written whether or not the result can be taken, with null for an argument that
    // is not a free-standing real scalar.
    for (size_t k = 0; k < count; ++k)
        elements[k] = tvRealScalarElement(const_cast<tvArray>(args[k]));
    return tvTakeRealScalar(result, value);
}

// An element of a struct or cell array is a pointer to another array, hence the size of tvArray.
size_t tvGetElementSize(const tvArray_tag *a)
{
    if (!a)
        return 0;
    return tv::holdsArrays(*cast(a)) ? sizeof(tvArray) : tv::elementSize(cast(a)->cls);
}

uint64_t *tvGetIr_730(const tvArray_tag *a)
{
    return a && cast(a)->sparse ? const_cast<uint64_t *>(cast(a)->parts->ir.data()) : nullptr;
}

uint64_t *tvGetJc_730(const tvArray_tag *a)
{
    return a && cast(a)->sparse ? const_cast<uint64_t *>(cast(a)->parts->jc.data()) : nullptr;
}

// This is the length of ir, the room for elements, and not a count of those in use.
tvSize730 tvGetNzmax_730(const tvArray_tag *a) { return a && cast(a)->sparse ? cast(a)->parts->ir.size() : 0; }

bool tvIsDouble(const tvArray_tag *a) { return a && cast(a)->cls == tvDOUBLE_CLASS; }
bool tvIsComplex(const tvArray_tag *a) { return a && cast(a)->complex; }
bool tvIsNumeric(const tvArray_tag *a) { return a && tv::isNumericClass(cast(a)->cls); }
bool tvIsSparse(const tvArray_tag *a) { return a && cast(a)->sparse; }
bool tvIsChar(const tvArray_tag *a) { return a && cast(a)->cls == tvCHAR_CLASS; }
bool tvIsLogical(const tvArray_tag *a) { return a && cast(a)->cls == tvLOGICAL_CLASS; }
bool tvIsStruct(const tvArray_tag *a) { return a && cast(a)->cls == tvSTRUCT_CLASS; }
bool tvIsCell(const tvArray_tag *a) { return a && cast(a)->cls == tvCELL_CLASS; }
// A null pointer counts as empty, whereas the other questions here answer false for it.
bool tvIsEmpty(const tvArray_tag *a) { return !a || tv::numberOfElements(*cast(a)) == 0; }
bool tvIsNaN(double value) { return std::isnan(value); }

const char *tvGetClassName(const tvArray_tag *a) { return a ? tv::className(cast(a)->cls) : "unknown"; }

int tvSetDimensions_730(tvArray a, tvSize730 ndim, const tvSize730 *dims)
{
    // Sparse arrays are refused because their ir and jc describe one particular shape.
    if (!a || cast(a)->sparse || (ndim > 0 && !dims))
        return -1;
    try {
        tv::Dims wanted = tv::normalized(tv::Dims(dims, dims + ndim));
        // Only the shape changes and no element moves, so the count must stay the same: 2x6 may
        // become 3x4, but not 3x5.
        if (tv::elementCount(wanted) != tv::numberOfElements(*cast(a)))
            return -1;
        // Everything that can be refused or run out of memory comes before this, so a result of -1
        // leaves the old shape in place.
        cast(a)->dims = std::move(wanted);
        return 0;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

} // extern "C"
