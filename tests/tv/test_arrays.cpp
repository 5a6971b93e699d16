// Creation of every class and shape, data access, class questions, text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "tests/support/modcall.h"

using namespace ts;

namespace {

// True for zero bytes, so the empty shapes pass without their data being read.
bool allZero(const void *data, size_t bytes)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return false;
    return true;
}

// One row of the creation table: how to make an array and the answers the class and size questions
// must then give. `make` returns a new array that the test owns.
struct Shape {
    const char *what;
    std::function<tvArray()> make;
    tvClassID cls;
    const char *name;
    Dims dims;
    size_t elementSize;
    bool complex;
    bool numeric;
};

const uint64_t dims234[] = {2, 3, 4};
const uint64_t dims231[] = {2, 3, 1};
const uint64_t dims2114[] = {2, 1, 1, 4};
const uint64_t dims5[] = {5};
const uint64_t dims23212[] = {2, 3, 2, 1, 2};
const char *fieldsAB[] = {"a", "b"};
// The list types follow the functions they are passed to: tvSize for the plain name, tvSize700 for
// _700, uint64_t for _730.
const tvSize dims13[] = {1, 3};
const tvSize700 dims02[] = {0, 2};

// Dimensions are expected as stored, not as passed: {2, 3, 1} becomes {2, 3}, {5} becomes {5, 1},
// and {2, 1, 1, 4} stays because its last dimension is not 1. Struct and cell elements are
// handles, so their element size is that of a pointer and differs between the architectures.
const Shape shapes[] = {
    {"double 2x3", [] { return tvCreateDoubleMatrix(2, 3, tvREAL); }, tvDOUBLE_CLASS, "double", {2, 3}, 8, false, true},
    {"double 0x0 complex", [] { return tvCreateDoubleMatrix_700(0, 0, tvCOMPLEX); }, tvDOUBLE_CLASS, "double", {0, 0}, 8, true, true},
    {"double 0x5", [] { return tvCreateDoubleMatrix_730(0, 5, tvREAL); }, tvDOUBLE_CLASS, "double", {0, 5}, 8, false, true},
    {"double 1x0", [] { return tvCreateDoubleMatrix(1, 0, tvREAL); }, tvDOUBLE_CLASS, "double", {1, 0}, 8, false, true},
    {"scalar", [] { return tvCreateDoubleScalar(0); }, tvDOUBLE_CLASS, "double", {1, 1}, 8, false, true},
    {"single", [] { return tvCreateNumericMatrix_730(2, 2, tvSINGLE_CLASS, tvCOMPLEX); }, tvSINGLE_CLASS, "single", {2, 2}, 4, true, true},
    {"int8", [] { return tvCreateNumericMatrix_730(1, 3, tvINT8_CLASS, tvREAL); }, tvINT8_CLASS, "int8", {1, 3}, 1, false, true},
    {"uint8", [] { return tvCreateNumericMatrix_730(1, 3, tvUINT8_CLASS, tvREAL); }, tvUINT8_CLASS, "uint8", {1, 3}, 1, false, true},
    {"int16", [] { return tvCreateNumericMatrix_730(1, 3, tvINT16_CLASS, tvREAL); }, tvINT16_CLASS, "int16", {1, 3}, 2, false, true},
    {"uint16", [] { return tvCreateNumericMatrix_730(1, 3, tvUINT16_CLASS, tvREAL); }, tvUINT16_CLASS, "uint16", {1, 3}, 2, false, true},
    {"int32", [] { return tvCreateNumericMatrix_730(3, 1, tvINT32_CLASS, tvCOMPLEX); }, tvINT32_CLASS, "int32", {3, 1}, 4, true, true},
    {"uint32", [] { return tvCreateNumericMatrix_730(3, 1, tvUINT32_CLASS, tvREAL); }, tvUINT32_CLASS, "uint32", {3, 1}, 4, false, true},
    {"int64", [] { return tvCreateNumericMatrix_730(3, 1, tvINT64_CLASS, tvREAL); }, tvINT64_CLASS, "int64", {3, 1}, 8, false, true},
    {"uint64", [] { return tvCreateNumericMatrix_730(0, 1, tvUINT64_CLASS, tvREAL); }, tvUINT64_CLASS, "uint64", {0, 1}, 8, false, true},
    {"logical", [] { return tvCreateLogicalMatrix_730(2, 2); }, tvLOGICAL_CLASS, "logical", {2, 2}, 1, false, false},
    {"char matrix", [] { return tvCreateCharMatrix_730(2, 3); }, tvCHAR_CLASS, "char", {2, 3}, 1, false, false},
    {"empty string", [] { return tvCreateString(""); }, tvCHAR_CLASS, "char", {1, 0}, 1, false, false},
    {"n-d", [] { return tvCreateNumericArray_730(3, dims234, tvDOUBLE_CLASS, tvREAL); }, tvDOUBLE_CLASS, "double", {2, 3, 4}, 8, false, true},
    {"trailing singleton dropped", [] { return tvCreateNumericArray_730(3, dims231, tvDOUBLE_CLASS, tvREAL); }, tvDOUBLE_CLASS, "double", {2, 3}, 8, false, true},
    {"inner singletons kept", [] { return tvCreateNumericArray_730(4, dims2114, tvINT8_CLASS, tvREAL); }, tvINT8_CLASS, "int8", {2, 1, 1, 4}, 1, false, true},
    {"five dimensions", [] { return tvCreateNumericArray_730(5, dims23212, tvUINT8_CLASS, tvREAL); }, tvUINT8_CLASS, "uint8", {2, 3, 2, 1, 2}, 1, false, true},
    {"one dimension is a column", [] { return tvCreateNumericArray_730(1, dims5, tvDOUBLE_CLASS, tvREAL); }, tvDOUBLE_CLASS, "double", {5, 1}, 8, false, true},
    {"struct", [] { return tvCreateStructArray(2, dims13, 2, fieldsAB); }, tvSTRUCT_CLASS, "struct", {1, 3}, sizeof(void *), false, false},
    {"struct _700 empty", [] { return tvCreateStructArray_700(2, dims02, 2, fieldsAB); }, tvSTRUCT_CLASS, "struct", {0, 2}, sizeof(void *), false, false},
    {"struct n-d", [] { return tvCreateStructArray_730(3, dims234, 0, nullptr); }, tvSTRUCT_CLASS, "struct", {2, 3, 4}, sizeof(void *), false, false},
    {"struct matrix", [] { return tvCreateStructMatrix_730(0, 0, 1, fieldsAB); }, tvSTRUCT_CLASS, "struct", {0, 0}, sizeof(void *), false, false},
    {"cell", [] { return tvCreateCellMatrix_730(2, 2); }, tvCELL_CLASS, "cell", {2, 2}, sizeof(void *), false, false},
    {"cell n-d", [] { return tvCreateCellArray_730(3, dims234); }, tvCELL_CLASS, "cell", {2, 3, 4}, sizeof(void *), false, false},
    {"sparse", [] { return tvCreateSparse_730(3, 4, 5, tvCOMPLEX); }, tvDOUBLE_CLASS, "double", {3, 4}, 8, true, true},
};

TEST(Creation, EveryClassAndShape)
{
    LiveGuard guard;
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.what);
        Owned a = own(s.make());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(tvGetClassID(a.get()), s.cls);
        EXPECT_STREQ(tvGetClassName(a.get()), s.name);
        EXPECT_EQ(dims(a.get()), s.dims);
        // N folds together the dimensions after the first: {2, 3, 4} gives M = 2, N = 12 and 24
        // elements, while {2, 1, 1, 4} gives N = 4 and 8 elements.
        uint64_t columns = 1;
        for (size_t i = 1; i < s.dims.size(); ++i)
            columns *= s.dims[i];
        uint64_t count = s.dims[0] * columns;
        EXPECT_EQ(tvGetM(a.get()), s.dims[0]);
        EXPECT_EQ(tvGetN(a.get()), columns);
        EXPECT_EQ(tvGetNumberOfElements(a.get()), count);
        EXPECT_EQ(tvIsEmpty(a.get()), count == 0);
        EXPECT_EQ(tvGetElementSize(a.get()), s.elementSize);
        EXPECT_EQ(tvIsComplex(a.get()), s.complex);
        EXPECT_EQ(tvIsNumeric(a.get()), s.numeric);
        EXPECT_EQ(tvIsDouble(a.get()), s.cls == tvDOUBLE_CLASS);
        EXPECT_EQ(tvIsStruct(a.get()), s.cls == tvSTRUCT_CLASS);
        EXPECT_EQ(tvIsCell(a.get()), s.cls == tvCELL_CLASS);
        EXPECT_EQ(tvIsChar(a.get()), s.cls == tvCHAR_CLASS);
        EXPECT_EQ(tvIsLogical(a.get()), s.cls == tvLOGICAL_CLASS);
        // Struct and cell arrays hold other arrays, so they have no plain data to point to and
        // tvGetData must answer null.
        bool holdsArrays = s.cls == tvSTRUCT_CLASS || s.cls == tvCELL_CLASS;
        EXPECT_EQ(tvGetData(a.get()) == nullptr, holdsArrays);
        EXPECT_EQ(tvGetImagData(a.get()) != nullptr, s.complex);
        // A sparse array has room for its stored values and not for M x N of them: the 3 x 4 one
        // was made for 5 values, so reading 12 would run past its storage.
        if (!holdsArrays && !tvIsSparse(a.get())) {
            EXPECT_TRUE(allZero(tvGetData(a.get()), count * s.elementSize));
            EXPECT_TRUE(!s.complex || allZero(tvGetImagData(a.get()), count * s.elementSize));
        }
    }
}

TEST(Creation, RefusesWhatCannotBeMade)
{
    // A refusal must also give back whatever was allocated before the problem was found; the guard
    // checks this for the whole table.
    LiveGuard guard;
    const char *duplicate[] = {"a", "a"};
    const char *blank[] = {""};
    const char *missing[] = {nullptr};
    // The element count would be 2^80, which wraps to 0 in 64 bits, so an unchecked product would
    // pass for an empty array.
    const uint64_t huge[] = {1ull << 40, 1ull << 40};
    const tvSize700 negative[] = {2, -1};
    struct Case {
        const char *what;
        std::function<tvArray()> make;
    };
    // The other large cases wrap too: 2^62 x 4 is 2^64, which becomes 0, and a sparse array needs
    // one column start more than it has columns, so UINT64_MAX columns would come out as 0 starts.
    const Case cases[] = {
        {"negative rows", [] { return tvCreateDoubleMatrix_700(-1, 2, tvREAL); }},
        {"negative dimension", [&] { return tvCreateStructArray_700(2, negative, 0, nullptr); }},
        {"no dimension list", [] { return tvCreateNumericArray_730(2, nullptr, tvDOUBLE_CLASS, tvREAL); }},
        {"too large", [&] { return tvCreateNumericArray_730(2, huge, tvDOUBLE_CLASS, tvREAL); }},
        {"too large matrix", [] { return tvCreateDoubleMatrix_730(1ull << 62, 4, tvREAL); }},
        {"too large sparse", [] { return tvCreateSparse_730(2, UINT64_MAX, 1, tvREAL); }},
        {"struct class", [] { return tvCreateNumericMatrix_730(1, 1, tvSTRUCT_CLASS, tvREAL); }},
        {"complex logical", [] { return tvCreateNumericMatrix_730(1, 1, tvLOGICAL_CLASS, tvCOMPLEX); }},
        {"duplicate field", [&] { return tvCreateStructMatrix_730(1, 1, 2, duplicate); }},
        {"blank field", [&] { return tvCreateStructMatrix_730(1, 1, 1, blank); }},
        {"null field", [&] { return tvCreateStructMatrix_730(1, 1, 1, missing); }},
        {"no field list", [] { return tvCreateStructMatrix_730(1, 1, 2, nullptr); }},
        {"negative field count", [] { return tvCreateStructMatrix_730(1, 1, -1, nullptr); }},
        {"null text", [] { return tvCreateString(nullptr); }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.make(), nullptr) << c.what;
}

TEST(DataAccess, ScalarsAndWritableData)
{
    LiveGuard guard;
    Owned d = own(tvCreateDoubleScalar(-2.5));
    EXPECT_EQ(tvGetScalar(d.get()), -2.5);
    EXPECT_EQ(tvGetPr(d.get())[0], -2.5);
    EXPECT_EQ(tvGetPi(d.get()), nullptr);

    Owned c = own(tvCreateDoubleMatrix(2, 1, tvCOMPLEX));
    // Only the second element is written, through the pointers; the first must still read as the
    // zero it was created with.
    tvGetPr(c.get())[1] = 3;
    tvGetPi(c.get())[1] = -4;
    EXPECT_EQ(real(c.get()), (Values{0, 3}));
    EXPECT_EQ(imag(c.get()), (Values{0, -4}));

    struct Case {
        const char *what;
        tvArray array;
        double first;
    };
    // The arrays are made while the table is built and destroyed one by one in the loop below. A
    // sparse array answers with the element at (0,0) and not with its first stored value, so one
    // that stores just a 9 at (1,1) gives 0. Empty and struct arrays give 0 as well.
    const Case cases[] = {
        {"int8", numeric(tvINT8_CLASS, 1, 2, {-5, 7}), -5},
        {"uint16", numeric(tvUINT16_CLASS, 1, 1, {65535}), 65535},
        {"int32", numeric(tvINT32_CLASS, 1, 1, {-2147483648.0}), -2147483648.0},
        {"uint64", numeric(tvUINT64_CLASS, 1, 1, {9007199254740992.0}), 9007199254740992.0},
        {"single", numeric(tvSINGLE_CLASS, 1, 1, {0.5}), 0.5},
        {"logical", logical(1, 1, {true}), 1},
        {"char", str("A"), 65},
        {"empty", empty(0, 3), 0},
        {"struct", records({"a"}, {{scalar(3)}}), 0},
        {"sparse stored at (0,0)", sparse(2, 2, {{0, 0, 8}, {1, 1, 9}}), 8},
        {"sparse not stored at (0,0)", sparse(2, 2, {{1, 1, 9}}), 0},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(tvGetScalar(k.array), k.first) << k.what;
        tvDestroyArray(k.array);
    }
}

// The host passes real double scalars to call after call and takes them
// back from modules: only a live, unstored one of exactly that kind may be
// written in place or taken, and any other handle is left as it is.
TEST(DataAccess, RealScalarsWrittenInPlaceAndTaken)
{
    LiveGuard guard;
    Owned x = own(tvCreateDoubleScalar(1));
    double *element = tvRealScalarElement(x.get());
    ASSERT_NE(element, nullptr);
    *element = 4.5;
    EXPECT_EQ(tvGetScalar(x.get()), 4.5);

    tvArray taken = tvCreateDoubleScalar(-3);
    // Counted while `taken` is still alive, so a successful take must bring the count down to live
    // - 1.
    size_t live = tvLiveArrayCount();
    double value = 0;
    EXPECT_TRUE(tvTakeRealScalar(taken, &value));
    EXPECT_EQ(value, -3);
    EXPECT_EQ(tvLiveArrayCount(), live - 1);
    // Has to come before the next scalars are made: a new array may get the same record, and the
    // old handle would then name a live array again.
    EXPECT_FALSE(tvTakeRealScalar(taken, &value)) << "taken twice";
    // The next scalars are made whole, whatever record they get.
    Owned zero = own(tvCreateDoubleMatrix(1, 1, tvREAL));
    Owned six = own(tvCreateDoubleScalar(6));
    for (tvArray a : {zero.get(), six.get()}) {
        EXPECT_EQ(tvGetM(a), 1u);
        EXPECT_EQ(tvGetN(a), 1u);
        EXPECT_TRUE(tvIsDouble(a) && !tvIsComplex(a) && !tvIsSparse(a));
    }
    // Must not show the -3 that was taken just before, even if this array got that record.
    EXPECT_EQ(tvGetScalar(zero.get()), 0);
    EXPECT_EQ(tvGetScalar(six.get()), 6);
    // `live` still included the taken scalar: one less for it and two more for `zero` and `six`
    // make live + 1.
    EXPECT_EQ(tvLiveArrayCount(), live + 1);

    Owned cell = own(tvCreateCellMatrix_730(1, 1));
    tvArray stored = tvCreateDoubleScalar(2);
    // The cell owns the scalar from here on, so `stored` is not wrapped with own() and goes when
    // the cell does.
    tvSetCell_730(cell.get(), 0, stored);
    tvArray destroyed = tvCreateDoubleScalar(5);
    tvDestroyArray(destroyed);
    struct Case {
        const char *what;
        tvArray array;
        bool ours; // made for the case, destroyed after it
    };
    const Case refused[] = {
        {"null", nullptr, false},
        {"destroyed", destroyed, false},
        {"stored in a cell", stored, false},
        {"inside a record", reinterpret_cast<tvArray>(reinterpret_cast<char *>(x.get()) + 16), false},
        {"complex", tvCreateDoubleMatrix(1, 1, tvCOMPLEX), true},
        {"1x2", tvCreateDoubleMatrix(1, 2, tvREAL), true},
        {"0x0", tvCreateDoubleMatrix(0, 0, tvREAL), true},
        {"single", numeric(tvSINGLE_CLASS, 1, 1, {1}), true},
        {"int32", numeric(tvINT32_CLASS, 1, 1, {1}), true},
        {"logical", logical(1, 1, {true}), true},
        {"sparse 1x1", sparse(1, 1, {{0, 0, 7}}), true},
    };
    for (const Case &k : refused) {
        size_t before = tvLiveArrayCount();
        EXPECT_EQ(tvRealScalarElement(k.array), nullptr) << k.what;
        // A value that none of these arrays holds, so a write by a refused take would show.
        value = 99;
        EXPECT_FALSE(tvTakeRealScalar(k.array, &value)) << k.what;
        EXPECT_EQ(value, 99) << k.what;
        EXPECT_EQ(tvLiveArrayCount(), before) << k.what;
        if (k.ours)
            tvDestroyArray(k.array);
    }
    // The refused take left the stored scalar in its cell with its value.
    EXPECT_EQ(tvGetScalar(stored), 2);
    // Without a place for the value the take is refused, and `x` stays alive for the checks that
    // follow.
    EXPECT_FALSE(tvTakeRealScalar(x.get(), nullptr)) << "nowhere to put the value";

    // Both questions at once, with a result and without one.
    const tvArray_tag *args[] = {x.get(), stored, destroyed};
    double *elements[3] = {};
    size_t before = tvLiveArrayCount();
    // Takes the result's value and fills `elements` for the three arguments in one call: a pointer
    // for the writable scalar `x`, null for the stored and the destroyed one. The scalar 8 is made
    // and taken within this statement, so the live count does not change.
    EXPECT_TRUE(tvTakeRealScalarResult(tvCreateDoubleScalar(8), &value, args, elements, 3));
    EXPECT_EQ(value, 8);
    EXPECT_EQ(tvLiveArrayCount(), before);
    EXPECT_EQ(elements[0], element);
    EXPECT_EQ(elements[1], nullptr);
    EXPECT_EQ(elements[2], nullptr);
    // Cleared so that the next call must fill it again. With a null result that call reports
    // false, yet still answers for the argument.
    elements[0] = nullptr;
    EXPECT_FALSE(tvTakeRealScalarResult(nullptr, &value, args, elements, 1));
    EXPECT_EQ(elements[0], element);
}

TEST(DataAccess, SparseStorage)
{
    LiveGuard guard;
    // The entries are given out of order and must be stored by column, then by row: the 1 at (0,0)
    // comes before the 5 at (2,1).
    Owned s = own(sparse(3, 2, {{2, 1, 5, -5}, {0, 0, 1, -1}}, true));
    EXPECT_TRUE(tvIsSparse(s.get()));
    EXPECT_TRUE(tvIsDouble(s.get()));
    EXPECT_EQ(tvGetNzmax_730(s.get()), 2u);
    EXPECT_EQ(tvGetNumberOfElements(s.get()), 6u);
    const uint64_t *jc = tvGetJc_730(s.get());
    const uint64_t *ir = tvGetIr_730(s.get());
    // Column c holds the stored values from jc[c] up to, but not including, jc[c + 1]: value 0
    // belongs to column 0 and value 1 to column 1. The row numbers in `ir` run alongside the
    // values.
    EXPECT_EQ((Dims{jc[0], jc[1], jc[2]}), (Dims{0, 1, 2}));
    EXPECT_EQ((Dims{ir[0], ir[1]}), (Dims{0, 2}));
    EXPECT_EQ(real(s.get()), (Values{1, 5}));
    EXPECT_EQ(imag(s.get()), (Values{-1, -5}));

    Owned none = own(tvCreateSparse_730(0, 0, 0, tvREAL));
    // Zero values were asked for, yet there is room for one. The column starts exist even with no
    // columns, as their first entry is read next.
    EXPECT_GE(tvGetNzmax_730(none.get()), 1u) << "storage for at least one value";
    EXPECT_EQ(tvGetJc_730(none.get())[0], 0u);

    Owned full = own(scalar(1));
    // A full array has neither row numbers nor column starts, so code must check for null or ask
    // tvIsSparse before using them.
    EXPECT_EQ(tvGetIr_730(full.get()), nullptr);
    EXPECT_EQ(tvGetJc_730(full.get()), nullptr);
}

TEST(DataAccess, ReshapeKeepsTheElementCount)
{
    LiveGuard guard;
    Owned a = own(mat(2, 3, {1, 2, 3, 4, 5, 6}));
    const uint64_t ok[] = {3, 1, 2};
    const uint64_t bad[] = {4, 2};
    // 3 x 1 x 2 is 6, the count of the 2 x 3 array, so this is accepted; 4 x 2 is 8 and is refused
    // with -1, leaving the dimensions as they were.
    EXPECT_EQ(tvSetDimensions_730(a.get(), 3, ok), 0);
    EXPECT_EQ(dims(a.get()), (Dims{3, 1, 2}));
    EXPECT_EQ(tvGetN(a.get()), 2u);
    EXPECT_EQ(tvSetDimensions_730(a.get(), 2, bad), -1);
    EXPECT_EQ(dims(a.get()), (Dims{3, 1, 2}));
    Owned s = own(sparse(2, 2, {}));
    const uint64_t flat[] = {4, 1};
    // Refused although 4 x 1 matches the element count of 2 x 2: a sparse array is not reshaped
    // here even when the count fits.
    EXPECT_EQ(tvSetDimensions_730(s.get(), 2, flat), -1);
}

TEST(ClassQuestions, NaNAndNullHandles)
{
    EXPECT_TRUE(tvIsNaN(std::nan("")));
    EXPECT_FALSE(tvIsNaN(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(tvIsNaN(0.0));

    // A null handle gets a neutral answer, such as null, zero, false or -1 for a field number, and
    // the calls that change or free something must simply return.
    EXPECT_EQ(tvGetPr(nullptr), nullptr);
    EXPECT_EQ(tvGetPi(nullptr), nullptr);
    EXPECT_EQ(tvGetM(nullptr), 0u);
    EXPECT_EQ(tvGetN(nullptr), 0u);
    EXPECT_EQ(tvGetNumberOfElements(nullptr), 0u);
    EXPECT_EQ(tvGetScalar(nullptr), 0.0);
    EXPECT_FALSE(tvIsDouble(nullptr) || tvIsComplex(nullptr) || tvIsNumeric(nullptr) || tvIsSparse(nullptr));
    EXPECT_STREQ(tvGetClassName(nullptr), "unknown");
    EXPECT_EQ(tvGetFieldNumber(nullptr, "a"), -1);
    EXPECT_EQ(tvGetField(nullptr, 0, "a"), nullptr);
    EXPECT_EQ(tvGetCell_730(nullptr, 0), nullptr);
    tvSetFieldByNumber(nullptr, 0, 0, nullptr);
    tvSetCell_730(nullptr, 0, nullptr);
    tvDestroyArray(nullptr);
    tvFree(nullptr);
}

// Modules may hand the library any pointer: only the start of an array
// that has not been destroyed counts as one, however many there are.
TEST(Lifetime, OnlyLiveArraysCount)
{
    LiveGuard guard;
    tvArray a = tvCreateDoubleScalar(1);
    double onStack = 0;
    const auto *inside = reinterpret_cast<const tvArray_tag *>(reinterpret_cast<const char *>(a) + 8);
    const auto *elsewhere = reinterpret_cast<const tvArray_tag *>(&onStack);
    EXPECT_TRUE(tvIsLiveArray(a));
    EXPECT_FALSE(tvIsLiveArray(inside));
    EXPECT_FALSE(tvIsLiveArray(elsewhere));
    // Must do nothing, as the pointer does not name the start of an array; the check below sees
    // `a` still alive.
    tvDestroyArray(const_cast<tvArray>(inside));
    EXPECT_TRUE(tvIsLiveArray(a)) << "a pointer into an array is not the array";
    // Nothing else is live, so no pointer near it, before or after, aligned
    // or not, is an array: neither its neighbours, freed or never made, nor
    // any place inside it.
    ASSERT_EQ(tvLiveArrayCount(), 1u) << "every other test leaves nothing alive";
    for (ptrdiff_t offset = -512; offset <= 512; offset += 8) {
        const auto *nearby = reinterpret_cast<const tvArray_tag *>(reinterpret_cast<const char *>(a) + offset);
        ASSERT_EQ(tvIsLiveArray(nearby), offset == 0) << "offset " << offset;
    }
    tvDestroyArray(a);
    EXPECT_FALSE(tvIsLiveArray(a));
    // Destroying a second time is ignored. Nothing has been created since the first time, so the
    // record cannot have been given to another array.
    tvDestroyArray(a);

    // Enough arrays for many blocks of records, released out of order.
    std::vector<tvArray> many;
    for (int k = 0; k < 50000; ++k)
        many.push_back(tvCreateDoubleScalar(k));
    // Releases the even places, which leaves live and dead records side by side. The odd ones must
    // keep their values, so a release must not touch its neighbours.
    for (size_t k = 0; k < many.size(); k += 2)
        tvDestroyArray(many[k]);
    for (size_t k = 0; k < many.size(); ++k) {
        ASSERT_EQ(tvIsLiveArray(many[k]), k % 2 == 1) << "array " << k;
        if (k % 2 == 1) {
            ASSERT_EQ(tvGetScalar(many[k]), double(k));
        }
    }
    // Counts down with an unsigned index: the test compares before it decrements, so the body sees
    // size - 1 down to 0 and the loop ends there. The survivors thus go in the reverse of the
    // order they were made in.
    for (size_t k = many.size(); k-- > 0;)
        if (k % 2 == 1)
            tvDestroyArray(many[k]);
    for (tvArray m : many)
        ASSERT_FALSE(tvIsLiveArray(m));
}

// Arrays made and dropped in waves, so that blocks of records fill, empty,
// are kept for reuse and released, and records move between them: the
// count stays exact and every array keeps its own value throughout.  Half
// the drops take the scalar's value instead, which keeps its record ready
// for the next scalar, across all those moves.
TEST(Lifetime, CountsAndValuesSurviveBlocksFillingAndEmptying)
{
    LiveGuard guard;
    const size_t before = tvLiveArrayCount();
    struct Held {
        tvArray array;
        double value;
    };
    std::vector<Held> held;
    // A fixed seed gives the same sequence of steps in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The high bits: the low ones of this generator repeat within a few draws.
    auto next = [&seed] {
        // The product wraps modulo 2^32, which is well defined for uint32_t. The shift leaves a
        // number from 0 to 65535, enough to pick among the few thousand arrays held at once.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    // How many arrays to hold at the end of each wave. The last entry is 0, so everything has been
    // released before the guard is checked.
    const size_t peaks[] = {70, 3000, 5, 5000, 1, 400, 0};
    double value = 0;
    for (size_t peak : peaks) {
        // Towards each peak mostly making, then mostly dropping down to it.
        bool rising = held.size() < peak;
        while (rising ? held.size() < peak : held.size() > peak) {
            // About three draws in four follow the direction of the wave and one goes against it,
            // so the number held drifts to the peak while arrays are both made and dropped on the
            // way.
            bool make = next() % 4 != 0 ? rising : !rising;
            if (make) {
                // Braced initializers are evaluated from left to right, so `value` is raised
                // before it is copied: the first array holds 1 and its entry records 1. The values
                // do not repeat, so a mix-up between arrays would be seen.
                held.push_back({tvCreateDoubleScalar(++value), value});
            } else if (!held.empty()) {
                size_t victim = next() % held.size();
                double taken = 0;
                if (next() % 2 == 0)
                    tvDestroyArray(held[victim].array);
                else
                    ASSERT_TRUE(tvTakeRealScalar(held[victim].array, &taken) && taken == held[victim].value);
                // Moves the last entry into the gap, which avoids shifting the rest. The handle
                // overwritten here has already been destroyed or taken.
                held[victim] = held.back();
                held.pop_back();
            }
            // Compared after each step and not just at the peaks, so a wrong count is caught at
            // the step that caused it.
            ASSERT_EQ(tvLiveArrayCount(), before + held.size());
        }
        // Goes through the survivors at the end of each wave, when records around them have been
        // released and used again.
        for (const Held &h : held) {
            ASSERT_TRUE(tvIsLiveArray(h.array));
            ASSERT_EQ(tvGetScalar(h.array), h.value);
        }
    }
}

TEST(Text, CreatedFromBytesUnchanged)
{
    LiveGuard guard;
    const char big5[] = "\xA4\xFD\xA4\xAD\xA4\xE5"; // three double-byte characters
    Owned t = own(tvCreateString(big5));
    // The text is measured in bytes: three characters of two bytes make 6 elements, not 3.
    EXPECT_EQ(dims(t.get()), (Dims{1, 6}));
    EXPECT_EQ(text(t.get()), std::string(big5));
    // Six bytes and the terminator, an exact fit, so the call must report 0.
    char back[7];
    EXPECT_EQ(tvGetString(t.get(), back, sizeof back), 0);
    EXPECT_STREQ(back, big5);
}

TEST(Text, FitsOrIsCutAndTerminated)
{
    LiveGuard guard;
    Owned abc = own(str("abc"));
    Owned none = own(str(""));
    Owned number = own(scalar(65));
    Owned grid = own(tvCreateCharMatrix_730(2, 2));
    memcpy(tvGetData(grid.get()), "acbd", 4); // rows "ab" and "cd", stored column by column
    struct Case {
        const char *what;
        const tvArray_tag *array;
        int size;
        int result;
        const char *buffer;
    };
    // The result is 0 when the whole text fits with its terminator and 1 otherwise. With size 3,
    // "abc" keeps two characters and the terminator, so the buffer reads "ab" and the result is 1.
    const Case cases[] = {
        {"fits exactly", abc.get(), 4, 0, "abc"},
        {"roomy", abc.get(), 10, 0, "abc"},
        {"one short", abc.get(), 3, 1, "ab"},
        {"room for the terminator only", abc.get(), 1, 1, ""},
        {"no room at all", abc.get(), 0, 1, "untouched"},
        {"negative size", abc.get(), -4, 1, "untouched"},
        {"empty text", none.get(), 1, 0, ""},
        {"not text", number.get(), 8, 1, ""},
        {"no array", nullptr, 8, 1, ""},
        {"matrix in storage order", grid.get(), 5, 0, "acbd"},
    };
    for (const Case &c : cases) {
        // Filled beforehand so that a write can be told from none: sizes of 0 and below must leave
        // the buffer alone, while a handle that is not text must still leave an empty string in
        // it.
        char buffer[16] = "untouched";
        EXPECT_EQ(tvGetString_700(c.array, buffer, c.size), c.result) << c.what;
        EXPECT_STREQ(buffer, c.buffer) << c.what;
        if (c.size >= 0) {
            char wide[16] = "untouched";
            EXPECT_EQ(tvGetString_730(c.array, wide, static_cast<tvSize730>(c.size)), c.result) << c.what;
            EXPECT_STREQ(wide, c.buffer) << c.what;
        }
    }
    char buffer[4];
    // A null buffer is reported as a failure, whatever size is claimed for it.
    EXPECT_EQ(tvGetString(abc.get(), nullptr, 4), 1);
    EXPECT_EQ(tvGetString(abc.get(), buffer, sizeof buffer), 0);
}

// Element blocks made outside the heap (another process's section, in
// use): each goes back through its release exactly once, when its array
// goes or at once when none can be made over it.
std::vector<void *> released;

void releaseBlock(void *block)
{
    // The addresses are kept to be compared later and not to be read, since the block is freed on
    // the next line.
    released.push_back(block);
    std::free(block);
}

// The blocks released so far, in no particular order.
std::vector<void *> releasedSet()
{
    std::vector<void *> blocks = released;
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

std::vector<void *> setOf(std::vector<void *> blocks)
{
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

TEST(OutsideBlocks, AnArrayOverThemReleasesThemOnce)
{
    LiveGuard guard;
    // In bytes for one part: 300 x 2 doubles are 4800, 1000 x 1 int16 are 2000 and 8 x 8 doubles
    // are 512. The cases below are built around these sizes.
    const uint64_t column[] = {300, 2}, tall[] = {1000, 1}, square[] = {8, 8};
    struct Case {
        const char *what;
        const uint64_t *dims;
        tvClassID cls;
        bool complex;
        // The size of one block; a complex case gets two blocks of this size.
        size_t blockBytes;
        bool made;
    };
    // 4800 bytes are just enough for the doubles and 4799 are one too few. A larger block is fine:
    // 1000 logicals sit in 4096 bytes.
    const Case cases[] = {
        {"real double", column, tvDOUBLE_CLASS, false, 4800, true},
        {"complex int16", tall, tvINT16_CLASS, true, 2000, true},
        {"logical in a larger block", tall, tvLOGICAL_CLASS, false, 4096, true},
        {"complex logical", tall, tvLOGICAL_CLASS, true, 2000, false},
        {"struct class", tall, tvSTRUCT_CLASS, false, 8000, false},
        {"block too small", column, tvDOUBLE_CLASS, true, 4799, false},
        {"no more than 512 bytes", square, tvDOUBLE_CLASS, false, 512, false},
        {"no dimension list", nullptr, tvDOUBLE_CLASS, false, 4800, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        released.clear();
        void *re = std::malloc(c.blockBytes), *im = c.complex ? std::malloc(c.blockBytes) : nullptr;
        // A pattern that is not zero, so the check below can tell that the elements were taken
        // over and not cleared.
        std::memset(re, 7, c.blockBytes);
        tvArray a = tvCreateNumericArrayOver_730(2, c.dims, c.cls, re, im, c.blockBytes, releaseBlock);
        const std::vector<void *> both = c.complex ? std::vector<void *>{re, im} : std::vector<void *>{re};
        if (!c.made) {
            EXPECT_EQ(a, nullptr);
            // The blocks belong to the library once the call is made, even when it fails, so the
            // caller must not free them after a null result. A block released twice would be
            // listed twice and break the comparison.
            EXPECT_EQ(releasedSet(), setOf(both)) << "given back at once";
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(tvGetData(a), re);
        EXPECT_EQ(tvGetImagData(a), im);
        EXPECT_EQ(dims(a), (Dims{c.dims[0], c.dims[1]}));
        EXPECT_EQ(static_cast<unsigned char *>(tvGetData(a))[0], 7) << "the block's contents are the elements";
        // Made while the original is alive and kept beyond it, so the copy would be left with
        // freed memory if it shared the block.
        Owned copy = own(tvDuplicateArray(a));
        EXPECT_TRUE(released.empty());
        tvDestroyArray(a);
        EXPECT_EQ(releasedSet(), setOf(both));
        EXPECT_NE(tvGetData(copy.get()), re) << "a copy has storage of its own";
    }
}

size_t sourced = 0;

// Counts the requests and uses malloc, which matches the free in releaseBlock.
void *sourceBlock(size_t bytes)
{
    ++sourced;
    return std::malloc(bytes);
}

void *noBlock(size_t) { return nullptr; }

TEST(OutsideBlocks, ASourceMakesTheLargeBlocks)
{
    LiveGuard guard;
    released.clear();
    // The limit is 1048576 bytes. One part of the 1000 x 200 array takes 1600000 and comes from
    // the source; the 100 x 100 array takes 80000 and does not.
    tvSetLargeBlockSource(1 << 20, sourceBlock, releaseBlock);
    Owned big = own(tvCreateDoubleMatrix(1000, 200, tvCOMPLEX));
    Owned small = own(tvCreateDoubleMatrix(100, 100, tvREAL));
    EXPECT_EQ(sourced, 2u) << "the real and imaginary parts of the big one only";
    EXPECT_TRUE(allZero(tvGetPi(big.get()), 1000 * 200 * sizeof(double)));
    // Both addresses are noted before the array is destroyed, because afterwards the handle can no
    // longer be asked for them.
    void *re = tvGetData(big.get());
    void *im = tvGetImagData(big.get());
    big.reset();
    EXPECT_EQ(releasedSet(), setOf({re, im}));
    // When the source has none, the heap makes it.
    tvSetLargeBlockSource(1 << 20, noBlock, releaseBlock);
    Owned fromHeap = own(tvCreateDoubleMatrix(1000, 200, tvREAL));
    EXPECT_NE(fromHeap, nullptr);
    // The setting belongs to the library and not to an array, so it is cleared here to keep it
    // from reaching later tests. `fromHeap` is still alive and must be released properly without a
    // source.
    tvSetLargeBlockSource(0, nullptr, nullptr);
    fromHeap.reset();
    // Still the two blocks of `big`: a block from the heap does not go back through releaseBlock,
    // though that was set when the array was made.
    EXPECT_EQ(released.size(), 2u);
}

} // namespace
