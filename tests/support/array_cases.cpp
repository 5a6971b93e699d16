/*
 * Supplies named recipes for host arrays, from plain scalars to nested structs and cells, and
 * turns an array into its wire bytes. The table is built once, on first use, but holds functions
 * instead of arrays: each call of a recipe makes a new array that the caller must destroy. Simple
 * arrays are made in place through the ts builders and patterned, while the containers and the
 * special doubles have helper functions here. A round-trip test can walk the table, make an array,
 * encode it and compare what comes back.
 */
#include "array_cases.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "array_compare.h"
#include "runtime/wire/array_codec.h"
#include "tests/support/modcall.h"

namespace engtest {
namespace {

tvArray specials()
{
    // These values are easily lost by a copy that goes through arithmetic or text: the sign of
    // zero, a NaN, the smallest subnormal, and 0.1, which has no exact binary form.
    return ts::row({NAN, -0.0, INFINITY, -INFINITY, 4.9e-324, std::numeric_limits<double>::max(), 0.1});
}

tvArray nestedStruct()
{
    using namespace ts;
    // Two records of three fields make a 1x2 struct. Field c has no array in the first record and
    // an empty 0x0 double in the second, so both forms of an empty slot occur.
    return records({"a", "b", "c"},
                   {{scalar(1), str("text"), nullptr},
                    {cells({row({1, 2}), nullptr}), records({"x"}, {{scalar(2)}}), empty(0, 0)}});
}

tvArray nestedCell()
{
    // Slots count down the columns, so 0, 1 and 3 are the two of the first column and the lower
    // one of the second. Slot 2 is left unset on purpose of coverage.
    const tvSize730 dims[] = {2, 2};
    tvArray c = tvCreateCellArray_730(2, dims);
    tvSetCell_730(c, 0, ts::str("one"));
    tvSetCell_730(c, 1, ts::cells({ts::scalar(7), ts::cells({})}));
    tvSetCell_730(c, 3, patterned(tvINT8_CLASS, {2, 2}));
    return c;
}

tvArray structWithoutFields()
{
    // Three elements and no fields: the element count has to survive although there is no value to
    // carry it.
    const tvSize730 dims[] = {1, 3};
    return tvCreateStructArray_730(2, dims, 0, nullptr);
}

tvArray emptyStruct()
{
    // The reverse case: field names with no element to hold a value.
    const tvSize730 dims[] = {0, 0};
    const char *names[] = {"f", "g"};
    return tvCreateStructArray_730(2, dims, 2, names);
}

}  // namespace

const std::vector<ArrayCase> &arrayCases()
{
    using namespace ts;
    static const std::vector<ArrayCase> cases = {
        {"double scalar", [] { return scalar(3.5); }},
        {"double specials", specials},
        {"empty 0x0", [] { return empty(0, 0); }},
        {"empty single 0x3", [] { return patterned(tvSINGLE_CLASS, {0, 3}); }},
        {"double 3x2", [] { return mat(3, 2, {1, 2, 3, 4, 5, 6}); }},
        {"double 2x3x4", [] { return patterned(tvDOUBLE_CLASS, {2, 3, 4}); }},
        {"complex double", [] { return patterned(tvDOUBLE_CLASS, {3, 3}, true); }},
        {"single", [] { return patterned(tvSINGLE_CLASS, {4, 5}); }},
        {"complex single", [] { return patterned(tvSINGLE_CLASS, {1, 4}, true); }},
        {"int8", [] { return patterned(tvINT8_CLASS, {4, 5}); }},
        {"uint8", [] { return patterned(tvUINT8_CLASS, {4, 5}); }},
        {"int16", [] { return patterned(tvINT16_CLASS, {4, 5}); }},
        {"uint16", [] { return patterned(tvUINT16_CLASS, {4, 5}); }},
        {"int32", [] { return patterned(tvINT32_CLASS, {4, 5}); }},
        {"uint32", [] { return patterned(tvUINT32_CLASS, {4, 5}); }},
        {"int64", [] { return patterned(tvINT64_CLASS, {4, 5}); }},
        {"uint64", [] { return patterned(tvUINT64_CLASS, {4, 5}); }},
        {"complex int16", [] { return patterned(tvINT16_CLASS, {2, 2}, true); }},
        {"logical", [] { return patterned(tvLOGICAL_CLASS, {3, 4}); }},
        {"char with high bytes", [] { return str("caf\xE9 \xA6\xDB"); }},
        {"char 2x3", [] { return patterned(tvCHAR_CLASS, {2, 3}); }},
        {"sparse", [] { return sparse(4, 5, {{0, 0, 1.5}, {3, 1, -2}, {2, 4, 7}}); }},
        {"sparse complex", [] { return sparse(3, 3, {{1, 1, 1, -1}, {2, 0, 0.5, 2}}, true); }},
        {"sparse with spare room", [] { return tvCreateSparse_730(3, 3, 5, tvREAL); }},
        {"struct nested", nestedStruct},
        {"struct without fields", structWithoutFields},
        {"struct 0x0 with fields", emptyStruct},
        {"cell nested 2x2", nestedCell},
        {"double 1.5e6 (bulk)", [] { return patterned(tvDOUBLE_CLASS, {1500000, 1}); }},
    };
    return cases;
}

std::vector<unsigned char> encoded(const tvArray_tag *a)
{
    wire::VectorSink sink;
    // A failed encoding is recorded without stopping, so the caller still gets whatever bytes the
    // sink holds.
    EXPECT_TRUE(wire::encodeArray(a, sink));
    return sink.bytes;
}

}  // namespace engtest
