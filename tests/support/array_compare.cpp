/*
 * Compares two host arrays down to their bytes and makes arrays with a repeatable byte pattern to
 * compare. The comparison goes from class to dimensions to storage kind, and then by kind into
 * sparse storage, cells, struct fields or plain elements. Containers recurse through compareSlot,
 * which settles unset slots before handing two real arrays back to compare. The path to the
 * current element grows with each level, and the first difference found is returned with it.
 */
#include "array_compare.h"

#include <cstring>
#include <vector>

namespace engtest {
namespace {

std::string differs(const std::string &where, const std::string &what)
{
    return where + ": " + what;
}

bool sameBytes(const void *a, const void *b, size_t n)
{
    // The count is tested first because an array without elements may have a null data pointer,
    // which memcmp must not be given.
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// An unset slot of a struct or cell and an empty 0x0 double in it are the
// same value to the host language.
bool unsetOrEmpty(const tvArray_tag *a)
{
    // The dimension count is checked before the two dimensions are read. Only 0x0 qualifies: a 0x3
    // double is also empty but does not match an unset slot.
    return !a || (tvGetClassID(a) == tvDOUBLE_CLASS && !tvIsComplex(a) && !tvIsSparse(a) &&
                  tvGetNumberOfDimensions_730(a) == 2 && tvGetNumberOfElements(a) == 0 &&
                  a->get_dimensions()[0] == 0 && a->get_dimensions()[1] == 0);
}

// Declared ahead because compare and compareSlot call each other.
std::string compare(const tvArray_tag *a, const tvArray_tag *b, const std::string &where);

std::string compareSlot(const tvArray_tag *a, const tvArray_tag *b, const std::string &where)
{
    // Reached when at least one side is unset; the other must then be unset or an empty 0x0
    // double.
    if (!a || !b)
        return unsetOrEmpty(a) && unsetOrEmpty(b) ? "" : differs(where, "one is unset");
    return compare(a, b, where);
}

std::string compare(const tvArray_tag *a, const tvArray_tag *b, const std::string &where)
{
    if (!a || !b)
        return a == b ? "" : differs(where, "one is null");
    if (tvGetClassID(a) != tvGetClassID(b))
        return differs(where, std::string("class ") + tvGetClassName(a) + " vs " + tvGetClassName(b));
    const auto nd = tvGetNumberOfDimensions_730(a);
    // The number of dimensions must match first, or the byte comparison could read past the
    // shorter list. Each dimension takes 8 bytes.
    if (nd != tvGetNumberOfDimensions_730(b) ||
        !sameBytes(a->get_dimensions(), b->get_dimensions(), 8 * nd))
        return differs(where, "dimensions");
    if (tvIsComplex(a) != tvIsComplex(b) || tvIsSparse(a) != tvIsSparse(b))
        return differs(where, "complexity or storage");
    const uint64_t numel = tvGetNumberOfElements(a);
    const size_t es = tvGetElementSize(a);
    if (tvIsSparse(a)) {
        const uint64_t n = a->get_dimensions()[1];
        // Jc has one entry per column plus one, and the last is the number of stored elements.
        const uint64_t nnz = tvGetJc_730(a)[n];
        // Jc is compared before Ir and the data. Once it matches, b stores the same number of
        // elements as a, so reading nnz entries from b is in bounds. Reserved room past nnz is not
        // compared, though its size, nzmax, is.
        if (tvGetNzmax_730(a) != tvGetNzmax_730(b) || !sameBytes(tvGetJc_730(a), tvGetJc_730(b), 8 * (n + 1)) ||
            !sameBytes(tvGetIr_730(a), tvGetIr_730(b), 8 * nnz) ||
            !sameBytes(tvGetData(a), tvGetData(b), es * nnz) ||
            (tvIsComplex(a) && !sameBytes(tvGetImagData(a), tvGetImagData(b), es * nnz)))
            return differs(where, "sparse storage");
        return "";
    }
    if (tvIsCell(a)) {
        // The index in the path is zero-based and linear, so a difference inside nested cells
        // reads like value{1}{0}.
        for (uint64_t k = 0; k < numel; ++k)
            if (auto d = compareSlot(tvGetCell_730(a, k), tvGetCell_730(b, k), where + "{" + std::to_string(k) + "}");
                !d.empty())
                return d;
        return "";
    }
    if (tvIsStruct(a)) {
        const int nf = tvGetNumberOfFields(a);
        if (nf != tvGetNumberOfFields(b))
            return differs(where, "field count");
        // Names are compared by field number, so the same fields in another order count as a
        // difference.
        for (int f = 0; f < nf; ++f)
            if (std::strcmp(tvGetFieldNameByNumber(a, f), tvGetFieldNameByNumber(b, f)) != 0)
                return differs(where, "field names");
        for (uint64_t k = 0; k < numel; ++k)
            for (int f = 0; f < nf; ++f)
                if (auto d = compareSlot(tvGetFieldByNumber_730(a, k, f), tvGetFieldByNumber_730(b, k, f),
                                     where + "(" + std::to_string(k) + ")." + tvGetFieldNameByNumber(a, f));
                    !d.empty())
                    return d;
        return "";
    }
    // Since bytes are compared, 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
    if (!sameBytes(tvGetData(a), tvGetData(b), es * numel) ||
        (tvIsComplex(a) && !sameBytes(tvGetImagData(a), tvGetImagData(b), es * numel)))
        return differs(where, "element bytes");
    return "";
}

}  // namespace

std::string arrayDifference(const tvArray_tag *a, const tvArray_tag *b)
{
    return compare(a, b, "value");
}

tvArray patterned(tvClassID cls, const std::vector<uint64_t> &dims, bool complex)
{
    tvArray a = tvCreateNumericArray_730(dims.size(), dims.data(), cls, complex ? tvCOMPLEX : tvREAL);
    if (!a)
        return nullptr;
    const size_t bytes = tvGetNumberOfElements(a) * tvGetElementSize(a);
    // The start depends on the class alone, so arrays of one class repeat the same bytes from run
    // to run and different classes get different ones.
    uint32_t seed = 0x9E3779B9u + cls;
    // The seed carries on from the real to the imaginary part, so a copy that swaps or repeats a
    // part can be noticed. For a real array the second pointer is null and the loop below does
    // nothing.
    for (void *part : {tvGetData(a), complex ? tvGetImagData(a) : nullptr}) {
        auto *p = static_cast<unsigned char *>(part);
        for (size_t k = 0; p && k < bytes; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The bytes come from the top of the seed because the low bits of such a generator
            // repeat after a few steps. A logical takes just the top bit, which gives 0 or 1.
            p[k] = cls == tvLOGICAL_CLASS ? (seed >> 31) : static_cast<unsigned char>(seed >> 24);
        }
    }
    return a;
}

}  // namespace engtest
