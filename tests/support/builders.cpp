// Argument builders: new arrays of every class from short value lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "modcall.h"

namespace ts {
namespace {

// Each value is converted with a plain cast, so fractions are cut off for integer types. A value
// outside the range of T must not be passed, as that conversion is undefined.
template <typename T>
void fillAs(void *data, const Values &v)
{
    T *out = static_cast<T *>(data);
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<T>(v[i]);
}

void fill(tvClassID cls, void *data, const Values &v)
{
    // Text takes one byte per character and logical values are stored as one byte each. Classes
    // without element data, such as cells and structs, fail the test instead of being filled.
    switch (cls) {
    case tvDOUBLE_CLASS: fillAs<double>(data, v); break;
    case tvSINGLE_CLASS: fillAs<float>(data, v); break;
    case tvINT8_CLASS: fillAs<int8_t>(data, v); break;
    case tvUINT8_CLASS: fillAs<uint8_t>(data, v); break;
    case tvINT16_CLASS: fillAs<int16_t>(data, v); break;
    case tvUINT16_CLASS: fillAs<uint16_t>(data, v); break;
    case tvINT32_CLASS: fillAs<int32_t>(data, v); break;
    case tvUINT32_CLASS: fillAs<uint32_t>(data, v); break;
    case tvINT64_CLASS: fillAs<int64_t>(data, v); break;
    case tvUINT64_CLASS: fillAs<uint64_t>(data, v); break;
    case tvLOGICAL_CLASS: fillAs<uint8_t>(data, v); break;
    case tvCHAR_CLASS: fillAs<char>(data, v); break;
    default: ADD_FAILURE() << "no element data for class " << cls;
    }
}

// A wrong count is reported as a test failure here, so callers need only give up.
bool sizesMatch(uint64_t count, const Values &v)
{
    if (v.size() == count)
        return true;
    ADD_FAILURE() << "builder given " << v.size() << " values for " << count << " elements";
    return false;
}

// An empty im means a real array. A complex array without elements cannot be asked for this way,
// which is why cplx handles that case itself.
tvArray filled(const Dims &d, tvClassID cls, const Values &re, const Values &im)
{
    tvArray a = tvCreateNumericArray_730(d.size(), d.data(), cls, im.empty() ? tvREAL : tvCOMPLEX);
    if (!a) {
        ADD_FAILURE() << "cannot create the argument array";
        return nullptr;
    }
    uint64_t count = tvGetNumberOfElements(a);
    // The counts are checked before filling, since fill writes as many elements as the list holds
    // and would run past a smaller array. The array is destroyed here because the caller gets null
    // and could not free it.
    if (!sizesMatch(count, re) || (!im.empty() && !sizesMatch(count, im))) {
        tvDestroyArray(a);
        return nullptr;
    }
    fill(cls, tvGetData(a), re);
    if (!im.empty())
        fill(cls, tvGetImagData(a), im);
    return a;
}

} // namespace

tvArray scalar(double v) { return tvCreateDoubleScalar(v); }
tvArray row(const Values &v) { return filled({1, v.size()}, tvDOUBLE_CLASS, v, {}); }
tvArray col(const Values &v) { return filled({v.size(), 1}, tvDOUBLE_CLASS, v, {}); }
tvArray mat(uint64_t m, uint64_t n, const Values &v) { return filled({m, n}, tvDOUBLE_CLASS, v, {}); }

tvArray cplx(uint64_t m, uint64_t n, const Values &re, const Values &im)
{
    if (im.empty()) // a complex array with no elements still has an imaginary part
        return tvCreateNumericMatrix_730(m, n, tvDOUBLE_CLASS, tvCOMPLEX);
    return filled({m, n}, tvDOUBLE_CLASS, re, im);
}

tvArray nd(const Dims &d, const Values &v) { return filled(d, tvDOUBLE_CLASS, v, {}); }

// The sizes need not be zero: a 2x3 text array made this way serves where a test needs just a
// class and a shape.
tvArray empty(uint64_t m, uint64_t n, tvClassID cls)
{
    return tvCreateNumericMatrix_730(m, n, cls, tvREAL);
}

tvArray numeric(tvClassID cls, uint64_t m, uint64_t n, const Values &re, const Values &im)
{
    return filled({m, n}, cls, re, im);
}

tvArray logical(uint64_t m, uint64_t n, const std::vector<bool> &v)
{
    // The flags become 1.0 and 0.0 on the way through Values, and fill then stores them as bytes.
    return filled({m, n}, tvLOGICAL_CLASS, Values(v.begin(), v.end()), {});
}

tvArray str(const std::string &text)
{
    tvArray a = tvCreateCharMatrix_730(1, text.size());
    // The length comes from the string object, so zero bytes inside the text are kept and bytes
    // above 127 pass unchanged.
    if (a)
        std::memcpy(tvGetData(a), text.data(), text.size());
    return a;
}

tvArray sparse(uint64_t m, uint64_t n, const std::vector<Entry> &entries, bool complex)
{
    std::vector<Entry> sorted = entries;
    // Sparse storage runs by column and by row within a column, so the entries may be listed in
    // any order. Entries for the same position are not merged.
    std::sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
    });
    tvArray a = tvCreateSparse_730(m, n, sorted.size(), complex ? tvCOMPLEX : tvREAL);
    if (!a)
        return nullptr;
    uint64_t *ir = tvGetIr_730(a);
    uint64_t *jc = tvGetJc_730(a);
    double *pr = tvGetPr(a);
    double *pi = tvGetPi(a);
    for (size_t k = 0; k < sorted.size(); ++k) {
        ir[k] = sorted[k].row;
        pr[k] = sorted[k].re;
        if (pi)
            pi[k] = sorted[k].im;
        // Each entry raises the count of all columns after its own, and later entries overwrite
        // it, so jc[j] ends as the number of entries in columns before j. Entries in columns 0, 1
        // and 4 of a 5-column matrix give jc as 0, 1, 2, 2, 2, 3. jc[0] is never written and
        // relies on being zero from creation. Rows and columns are zero-based, and a column must
        // be below n.
        for (uint64_t j = sorted[k].col + 1; j <= n; ++j)
            jc[j] = k + 1;
    }
    return a;
}

tvArray records(const std::vector<std::string> &fields, const std::vector<std::vector<tvArray>> &values)
{
    std::vector<const char *> names;
    // These pointers refer to the strings in fields, which must stay unchanged until the struct
    // has been created.
    for (const auto &f : fields)
        names.push_back(f.c_str());
    tvArray s = tvCreateStructMatrix_730(1, values.size(), static_cast<int>(names.size()), names.data());
    for (size_t r = 0; r < values.size(); ++r) {
        // A record of the wrong length fails the test but is still processed: missing values leave
        // their fields unset.
        if (values[r].size() != fields.size())
            ADD_FAILURE() << "record " << r << " has " << values[r].size() << " values for "
                          << fields.size() << " fields";
        for (size_t f = 0; f < values[r].size(); ++f) {
            // The struct takes over each value that has a field. A surplus value has no owner, so
            // it is destroyed here.
            if (f < fields.size())
                tvSetFieldByNumber_730(s, r, static_cast<int>(f), values[r][f]);
            else
                tvDestroyArray(values[r][f]);
        }
    }
    return s;
}

tvArray cells(const std::vector<tvArray> &values)
{
    tvArray c = tvCreateCellMatrix_730(1, values.size());
    // The cell takes over the arrays, so the caller must not destroy them or put them in a second
    // container.
    for (size_t i = 0; i < values.size(); ++i)
        tvSetCell_730(c, i, values[i]);
    return c;
}

} // namespace ts
