// The limits of the number classes, and integer division.
#include <cfloat>
#include <cmath>
#include <limits>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// With no argument the fallback is returned. A text argument names the class, and a value of
// another kind lends its own, so intmax(int8(5)) gives 127 just as intmax('int8') does. The
// predicate allowed lets the integer and the floating-point limits share this one parser.
ClassId classArgument(const Args &args, const char *fname, ClassId fallback, bool (*allowed)(ClassId))
{
    checkArgCount(args, 0, 1, fname);
    if (args.empty()) return fallback;
    ClassId cls;
    std::string name = args[0].isChar() ? args[0].text() : args[0].className();
    // The order of the tests matters: cls has no value until classFromName succeeds, and the short
    // circuit keeps allowed from reading it before then.
    if (!classFromName(name, cls) || !allowed(cls)) raise(std::string(fname) + ": '" + name + "' is not a class it knows.");
    return cls;
}

// intmax('int8') ... as a value of that class: int64 limits do not fit a
// double exactly, so they are written into the class itself.
Value integerLimit(ClassId cls, bool highest)
{
    Value r = Value::zeros(Dims(1, 1), cls);
    switch (cls) {
    case ClassId::Int8: r.as<int8_t>()[0] = highest ? INT8_MAX : INT8_MIN; break;
    case ClassId::UInt8: r.as<uint8_t>()[0] = highest ? UINT8_MAX : 0; break;
    case ClassId::Int16: r.as<int16_t>()[0] = highest ? INT16_MAX : INT16_MIN; break;
    case ClassId::UInt16: r.as<uint16_t>()[0] = highest ? UINT16_MAX : 0; break;
    case ClassId::Int32: r.as<int32_t>()[0] = highest ? INT32_MAX : INT32_MIN; break;
    case ClassId::UInt32: r.as<uint32_t>()[0] = highest ? UINT32_MAX : 0; break;
    case ClassId::Int64: r.as<int64_t>()[0] = highest ? INT64_MAX : INT64_MIN; break;
    case ClassId::UInt64: r.as<uint64_t>()[0] = highest ? UINT64_MAX : 0; break;
    // Both callers filter with isIntegerClass first, so this branch only completes the switch; it
    // would leave the zero that r starts with.
    default: break;
    }
    return r;
}

// The lambda outlives this call and keeps the name as a bare pointer, so name must be a string
// literal or something that lasts as long as the registration.
void floatLimit(const char *name, double forDouble, double forSingle)
{
    registerBuiltin(name, [name, forDouble, forSingle](Context &, Args &args, int) -> Results {
        ClassId cls = classArgument(args, name, ClassId::Double, isFloatClass);
        return {cls == ClassId::Single ? convertClass(Value::scalar(forSingle), ClassId::Single) : Value::scalar(forDouble)};
    });
}

// For -7 / 2 = -3.5, 'fix' gives -3, 'round' -4 (ties go away from zero), 'floor' -4 and 'ceil'
// -3. A rounding that matches none of the tests ends up as ceil, so the caller must check the word
// first.
double divided(double a, double b, const std::string &rounding)
{
    double q = a / b;
    if (rounding == "fix") return std::trunc(q);
    if (rounding == "round") return std::round(q);
    if (rounding == "floor") return std::floor(q);
    return std::ceil(q);
}

// idivide(a, b [, 'fix' | 'round' | 'floor' | 'ceil']): integer classes
// only, truncating by default.
Results idivide(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "idivide");
    Value a = argNumeric(args, 0, "idivide"), b = argNumeric(args, 1, "idivide");
    // One integer argument is enough: idivide(int32(7), 2) passes, while two doubles are refused.
    if (!isIntegerClass(a.classId()) && !isIntegerClass(b.classId()))
        raise("idivide: at least one argument must be of an integer class.");
    std::string rounding = args.size() == 3 ? argText(args, 2, "idivide") : "fix";
    if (rounding != "fix" && rounding != "round" && rounding != "floor" && rounding != "ceil")
        raise("idivide: the rounding must be 'fix', 'round', 'floor' or 'ceil'.");
    ClassId cls = resultClass(a, b, "idivide");
    if (!(a.isScalar() || b.isScalar() || a.dims() == b.dims())) raise("idivide: the arguments must have the same size.");
    Value r = Value::zeros(a.isScalar() ? b.dims() : a.dims(), cls);
    // A scalar is read at index 0 for each k and so pairs with every element of the other
    // argument. With an empty other argument r is empty too, and the loop does not run.
    for (uint64_t k = 0; k < r.numel(); ++k)
        storeElement(cls, r.data(), k,
                     divided(a.elementAsDouble(a.isScalar() ? 0 : k), b.elementAsDouble(b.isScalar() ? 0 : k), rounding));
    return {r};
}

}  // namespace

void registerLimitBuiltins()
{
    registerBuiltin("intmax", [](Context &, Args &args, int) -> Results {
        return {integerLimit(classArgument(args, "intmax", ClassId::Int32, isIntegerClass), true)};
    });
    registerBuiltin("intmin", [](Context &, Args &args, int) -> Results {
        return {integerLimit(classArgument(args, "intmin", ClassId::Int32, isIntegerClass), false)};
    });
    floatLimit("realmax", DBL_MAX, FLT_MAX);
    floatLimit("realmin", DBL_MIN, FLT_MIN);
    // These are 2^53 and 2^24, the ends of the ranges in which every integer has an exact double
    // or single; 2^53 + 1 already has no double of its own.
    floatLimit("flintmax", 9007199254740992.0, 16777216.0);
    registerBuiltin("idivide", idivide);
}

}  // namespace lang
