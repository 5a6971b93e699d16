/*
 * Converts values between classes and between sparse and full storage, and settles which class an
 * operator yields. Elements travel as doubles: convertClass reads them with elementAsDouble, and
 * storeElement writes them with the rounding and clamping of saturated, which saturate applies to
 * a single number. convertClass and isTrue pass sparse input through toFull where they need to
 * visit all elements. NaN becomes 0 in an integer class, but convertClass to logical and isTrue
 * raise on it.
 */
#include "convert.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "error.h"

namespace lang {

namespace {

// Rounds halves away from zero, then clamps to the range of T: for int8_t, 2.5 gives 3, -2.5 gives
// -3 and 200 gives 127.
template <class T> T saturated(double v)
{
    // NaN has to go first: it would fail both range tests below, and casting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // Equality counts as out of range because a 64-bit maximum is not exact as a double: that of
    // int64_t rounds up to 2^63, which the type cannot hold, so it must not reach the cast.
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

}  // namespace

double saturate(ClassId cls, double v)
{
    switch (cls) {
    case ClassId::Int8: return saturated<int8_t>(v);
    case ClassId::UInt8: return saturated<uint8_t>(v);
    case ClassId::Int16: return saturated<int16_t>(v);
    case ClassId::UInt16: return saturated<uint16_t>(v);
    case ClassId::Int32: return saturated<int32_t>(v);
    case ClassId::UInt32: return saturated<uint32_t>(v);
    // The way back to double rounds again, so the int64_t maximum is returned as 2^63.
    case ClassId::Int64: return static_cast<double>(saturated<int64_t>(v));
    case ClassId::UInt64: return static_cast<double>(saturated<uint64_t>(v));
    case ClassId::Single: return static_cast<float>(v);
    case ClassId::Logical: return v != 0.0 ? 1.0 : 0.0;
    case ClassId::Char: return saturated<uint8_t>(v);
    default: return v;
    }
}

// k counts elements, and data must be an array of class cls, either the real or the imaginary one.
// A class without a case here stores nothing.
void storeElement(ClassId cls, void *data, uint64_t k, double v)
{
    switch (cls) {
    case ClassId::Double: static_cast<double *>(data)[k] = v; break;
    case ClassId::Single: static_cast<float *>(data)[k] = static_cast<float>(v); break;
    case ClassId::Int8: static_cast<int8_t *>(data)[k] = saturated<int8_t>(v); break;
    case ClassId::UInt8: static_cast<uint8_t *>(data)[k] = saturated<uint8_t>(v); break;
    case ClassId::Int16: static_cast<int16_t *>(data)[k] = saturated<int16_t>(v); break;
    case ClassId::UInt16: static_cast<uint16_t *>(data)[k] = saturated<uint16_t>(v); break;
    case ClassId::Int32: static_cast<int32_t *>(data)[k] = saturated<int32_t>(v); break;
    case ClassId::UInt32: static_cast<uint32_t *>(data)[k] = saturated<uint32_t>(v); break;
    case ClassId::Int64: static_cast<int64_t *>(data)[k] = saturated<int64_t>(v); break;
    case ClassId::UInt64: static_cast<uint64_t *>(data)[k] = saturated<uint64_t>(v); break;
    case ClassId::Logical: static_cast<uint8_t *>(data)[k] = v != 0.0 ? 1 : 0; break;
    case ClassId::Char: static_cast<uint8_t *>(data)[k] = saturated<uint8_t>(v); break;
    default: break;
    }
}

Value toFull(const Value &v)
{
    if (!v.isSparse()) return v;
    // Starting from zeros matters, since only stored entries are written below. Column c owns
    // entries jc[c] up to, but not including, jc[c + 1]; with 3 rows, an entry in row 2 of column
    // 1 lands at 2 + 1 * 3 = 5.
    Value r = Value::zeros(v.dims(), ClassId::Double, v.isComplex());
    const uint64_t *jc = v.jc();
    const uint64_t *ir = v.ir();
    uint64_t m = v.rows();
    for (uint64_t c = 0; c < v.cols(); ++c)
        for (uint64_t k = jc[c]; k < jc[c + 1]; ++k) {
            r.re()[ir[k] + c * m] = v.re()[k];
            if (v.isComplex()) r.im()[ir[k] + c * m] = v.im()[k];
        }
    return r;
}

Value toSparse(const Value &v)
{
    if (v.isSparse()) return v;
    if (v.dims().count > 2) raise("sparse: N-dimensional arrays cannot be sparse.");
    if (!v.isNumeric() && !v.isLogical()) raise(std::string("sparse: a ") + v.className() + " array cannot be sparse.");
    uint64_t m = v.rows(), n = v.cols(), nnz = 0;
    // Counted first so that the array is allocated at its exact size. The filling loop must skip
    // by the same test, or its writes would not match the count. A zero real part with a nonzero
    // imaginary one is still an entry.
    for (uint64_t k = 0; k < v.numel(); ++k)
        if (v.elementAsDouble(k) != 0.0 || v.imagAsDouble(k) != 0.0) ++nnz;
    Value r = Value::sparse(m, n, nnz, v.isComplex());
    uint64_t at = 0;
    for (uint64_t c = 0; c < n; ++c) {
        // Each column's start is recorded even if the column holds nothing. [0 5; 0 7] gives jc 0,
        // 0, 2 with ir 0, 1 and re 5, 7.
        r.jc()[c] = at;
        for (uint64_t i = 0; i < m; ++i) {
            uint64_t k = i + c * m;
            double re = v.elementAsDouble(k), im = v.imagAsDouble(k);
            if (re == 0.0 && im == 0.0) continue;
            r.ir()[at] = i;
            r.re()[at] = re;
            if (v.isComplex()) r.im()[at] = im;
            ++at;
        }
    }
    // The closing entry marks the end of the last column, which toFull reads as jc[c + 1].
    r.jc()[n] = at;
    return r;
}

Value convertClass(const Value &v, ClassId cls)
{
    if (v.isStruct() || v.isCell())
        raise(std::string("Conversion to ") + className(cls) + " from " + v.className() + " is not possible.");
    if (v.isSparse()) {
        // Only a request for double keeps the sparse storage; any other class comes back full.
        if (cls == ClassId::Double) return v;
        return convertClass(toFull(v), cls);
    }
    if (v.classId() == cls) return v;
    // The imaginary part is dropped for a class that is not a float class: 3+4i becomes 3 as int8.
    bool complex = v.isComplex() && isFloatClass(cls);
    uint64_t n = v.numel();
    // Checked before anything is stored, because storeElement would turn a NaN into 1.
    if (cls == ClassId::Logical)
        for (uint64_t k = 0; k < n; ++k)
            if (std::isnan(v.elementAsDouble(k))) raise("NaN values cannot be converted to logical.");
    Value r = Value::zeros(v.dims(), cls, complex);
    for (uint64_t k = 0; k < n; ++k) storeElement(cls, r.data(), k, v.elementAsDouble(k));
    if (complex)
        for (uint64_t k = 0; k < n; ++k) storeElement(cls, r.imagData(), k, v.imagAsDouble(k));
    return r;
}

namespace {

[[noreturn]] void nanCondition() { raise("NaN can't be converted to a logical value."); }

}  // namespace

// NaN is neither true nor false: a condition that is NaN is an error,
// as a NaN converted to logical is.
bool isTrue(const Value &v)
{
    if (v.isRealScalar()) {
        const double x = v.scalarValue();
        if (std::isnan(x)) nanCondition();
        return x != 0.0;
    }
    if (v.isStruct() || v.isCell())
        raise(std::string("A ") + v.className() + " value cannot be used as a condition.");
    Value f = toFull(v);
    // An empty array is false; otherwise all elements must be nonzero. The scan stops at the first
    // zero, so [0 NaN] is false while [NaN 0] raises.
    if (f.isEmpty()) return false;
    for (uint64_t k = 0; k < f.numel(); ++k) {
        double x = f.elementAsDouble(k);
        if (std::isnan(x)) nanCondition();
        if (x == 0.0 && f.imagAsDouble(k) == 0.0) return false;
    }
    return true;
}

// Decides from class and complexity. An integer class wins over double, char and logical; without
// one, single wins, and other pairs give double, even two logicals or two chars. opName serves
// only the error text.
ClassId resultClass(const Value &a, const Value &b, const char *opName)
{
    ClassId ca = a.classId(), cb = b.classId();
    auto check = [&](const Value &v) {
        if (v.isStruct() || v.isCell())
            raise(std::string("Operator '") + opName + "' is not defined for " + v.className() + " values.");
    };
    check(a);
    check(b);
    bool ia = isIntegerClass(ca), ib = isIntegerClass(cb);
    if (ia && ib && ca != cb)
        raise(std::string("Integers can only be combined with integers of the same class, or scalar doubles (") +
              className(ca) + " and " + className(cb) + ").");
    if (ia || ib) {
        ClassId ic = ia ? ca : cb;
        ClassId other = ia ? cb : ca;
        if (other == ClassId::Single)
            raise(std::string("Integers cannot be combined with single values (") + className(ic) + ").");
        // Together the four terms mean that either operand is complex, the non-integer one
        // included: an int8 with 2i raises.
        if ((ia && a.isComplex()) || (ib && b.isComplex()) || (!ia && a.isComplex()) || (!ib && b.isComplex()))
            raise("Complex integer arithmetic is not supported.");
        return ic;
    }
    if (ca == ClassId::Single || cb == ClassId::Single) return ClassId::Single;
    return ClassId::Double;
}

}  // namespace lang
