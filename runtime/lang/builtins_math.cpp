// Element-wise mathematical functions and constants.
#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "ops.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Complex = std::complex<double>;

// Despite the name, an integer class is returned as it is; only classes that are not numeric, such
// as logical, become double. Callers that need a floating-point class test for it themselves.
ClassId floatResult(const Value &v)
{
    if (isNumericClass(v.classId())) return v.classId();
    return ClassId::Double;
}

// One row of the function table. complex may be null, which means that complex input is refused;
// needsComplex may be null, which means that real input stays real.
struct UnaryMath {
    double (*real)(double);
    Complex (*complex)(Complex);
    bool (*needsComplex)(double);  // a real input whose result is complex
};

// The choice between real and complex is made once for the whole array, since one array has one
// storage form. A single negative element is enough: sqrt([4 -1]) computes both elements as
// complex and gives 2+0i and 0+1i.
Value applyUnary(const Value &v, const UnaryMath &m)
{
    ClassId cls = floatResult(v);
    uint64_t n = v.numel();
    bool complex = v.isComplex();
    // The scan stops at the first element that needs the complex form. NaN compares false in both
    // predicates in use, so it stays on the real path and propagates there.
    if (!complex && m.needsComplex && m.complex)
        for (uint64_t k = 0; k < n && !complex; ++k) complex = m.needsComplex(v.elementAsDouble(k));
    // This covers real integers too: the root of int8(-1) would need an imaginary part, so it is
    // an error and not a rounded value.
    if (complex && !isFloatClass(cls)) raise("Complex results are only possible for double and single values.");
    if (!complex) {
        // Both tests are needed. A logical array also has the result class double, but its storage
        // does not hold doubles and cannot be read through re(). The uninitialized result is fine
        // here because the loop writes every element.
        if (cls == ClassId::Double && v.isDouble()) {
            Value r = Value::uninitialized(v.dims());
            const double *x = v.re();
            double *y = r.re();
            for (uint64_t k = 0; k < n; ++k) y[k] = m.real(x[k]);
            return r;
        }
        Value r = Value::zeros(v.dims(), cls);
        for (uint64_t k = 0; k < n; ++k) storeElement(cls, r.data(), k, m.real(v.elementAsDouble(k)));
        return r;
    }
    Value r = Value::zeros(v.dims(), cls, true);
    for (uint64_t k = 0; k < n; ++k) {
        Complex z = m.complex(Complex(v.elementAsDouble(k), v.imagAsDouble(k)));
        storeElement(cls, r.data(), k, z.real());
        storeElement(cls, r.imagData(), k, z.imag());
    }
    // abs and angle return a zero imaginary part for each complex element, and this call is there
    // for such results.
    r.dropZeroImag();
    return r;
}

// Registers a function of one argument built from the table row m. The lambda keeps the pointer
// name and a copy of m, so name must outlive the registration, as the literals below do.
void unary(const char *name, UnaryMath m)
{
    registerBuiltin(name, [name, m](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, name);
        Value v = argNumeric(args, 0, name);
        // applyUnary calls m.complex without a test once the value is complex, so a null one has
        // to be stopped here.
        if (v.isComplex() && !m.complex) raise(std::string(name) + ": complex arguments are not supported.");
        return {applyUnary(v, m)};
    });
}

double roundHalfAway(double x) { return std::round(x); }
// x rounded to n decimals (n < 0: to tens, hundreds...), or to n
// significant digits.
double roundTo(double x, double n, bool significant)
{
    if (x == 0 || !std::isfinite(x)) return x;
    // The number of decimals follows from the position of the leading digit. For 1234 to 2
    // significant digits, floor(log10) is 3 and digits is 2 - 3 - 1 = -2; the scale is 100, and
    // round(12.34) * 100 gives 1200. Zero has no logarithm, which is why it returned earlier.
    double digits = significant ? n - std::floor(std::log10(std::fabs(x))) - 1 : n;
    // The scale is kept a positive power of ten, by which x is multiplied or divided. A fraction
    // such as 0.01 has no exact double and would add an error of its own.
    double scale = std::pow(10.0, std::fabs(digits));
    double r = digits >= 0 ? std::round(x * scale) / scale : std::round(x / scale) * scale;
    // With many decimals the scale or the product can overflow, and the quotient is then Inf or
    // NaN. So many digits change nothing in x, so x itself is returned.
    return std::isfinite(r) ? r : x;
}

// round(x), round(x, n), round(x, n, 'significant' | 'decimals').
Results roundCall(Context &, Args &args, int)
{
    checkArgCount(args, 1, 3, "round");
    Value v = argNumeric(args, 0, "round");
    // Without a digit count the usual path is taken, which also rounds complex values part by
    // part. The forms with digits refuse complex input further down.
    if (args.size() == 1)
        return {applyUnary(v, {roundHalfAway, [](Complex z) { return Complex(std::round(z.real()), std::round(z.imag())); },
                               nullptr})};
    double n = argScalar(args, 1, "round");
    // NaN is caught by the first comparison, since it is not equal to itself.
    if (n != std::floor(n) || std::fabs(n) > 400) raise("round: the number of digits must be an integer.");
    std::string kind = args.size() == 3 ? argText(args, 2, "round") : "decimals";
    if (kind != "decimals" && kind != "significant") raise("round: the rounding must be 'decimals' or 'significant'.");
    if (kind == "significant" && n < 1) raise("round: the number of significant digits must be positive.");
    if (v.isComplex()) raise("round: complex arguments take no number of digits.");
    ClassId cls = floatResult(v);
    Value r = Value::zeros(v.dims(), cls);
    for (uint64_t k = 0; k < v.numel(); ++k) storeElement(cls, r.data(), k, roundTo(v.elementAsDouble(k), n, kind == "significant"));
    return {r};
}

// Zero and negative zero are not below zero, so log(0) stays on the real path and gives -Inf.
bool negative(double x) { return x < 0; }

// The poles at 0 and the negative integers are Inf, as the limit from the
// right is.
double gammaFunction(double x) { return x <= 0 && x == std::floor(x) ? INFINITY : std::tgamma(x); }

Results gammaln(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "gammaln");
    Value v = argReal(args, 0, "gammaln");
    // lgamma gives the logarithm of the absolute value, which for negative arguments hides the
    // sign of gamma; they are refused. NaN passes this test and propagates.
    for (uint64_t k = 0; k < v.numel(); ++k)
        if (v.elementAsDouble(k) < 0) raise("gammaln: the argument must be non-negative.");
    return {applyUnary(v, {[](double x) { return std::lgamma(x); }, nullptr, nullptr})};
}
bool outsideUnit(double x) { return x < -1 || x > 1; }

// Only a scalar is expanded; a row with a column is an error here. The work is done in double and
// storeElement writes it in the class that resultClass picks. If one argument is empty and the
// other a scalar, the result is empty.
template <class F> Value binaryMath(const Value &a, const Value &b, const char *fname, F f)
{
    if (a.isComplex() || b.isComplex()) raise(std::string(fname) + ": complex arguments are not supported.");
    if (!(a.isScalar() || b.isScalar() || a.dims() == b.dims()))
        raise(std::string(fname) + ": the arguments must have the same size (" + a.dims().text() + " and " +
              b.dims().text() + ").");
    ClassId cls = resultClass(a, b, fname);
    Dims d = a.isScalar() ? b.dims() : a.dims();
    Value r = Value::zeros(d, cls);
    for (uint64_t k = 0; k < r.numel(); ++k)
        storeElement(cls, r.data(), k,
                     f(a.elementAsDouble(a.isScalar() ? 0 : k), b.elementAsDouble(b.isScalar() ? 0 : k)));
    return r;
}

void binary(const char *name, double (*f)(double, double))
{
    registerBuiltin(name, [name, f](Context &, Args &args, int) -> Results {
        checkArgCount(args, 2, 2, name);
        return {binaryMath(argNumeric(args, 0, name), argNumeric(args, 1, name), name, f)};
    });
}

// The result takes the sign of the divisor: modulo(-7, 3) is -7 + 3 * 3 = 2, and modulo(7, -3) is
// 7 - 9 = -2. A zero divisor returns a, which also avoids the division.
double modulo(double a, double b)
{
    if (b == 0) return a;
    double r = a - std::floor(a / b) * b;
    // Rounding can push the result up to b itself, which lies outside the range. For a = -1e-17
    // and b = 3 the floor is -1 and the sum rounds to 3; the test turns that into 0.
    return r != 0 && std::fabs(r - b) < std::fabs(b) * 1e-15 ? 0 : r;
}

// Truncation gives the result the sign of a: remainder(-7, 3) is -7 + 2 * 3 = -1, where modulo
// gives 2.
double remainder(double a, double b)
{
    if (b == 0) return a;
    return a - std::trunc(a / b) * b;
}

// Registers a name that works as a number and as a maker of arrays: pi is a scalar, pi(2) is 2 by
// 2, and pi(2, 3, 'single') is 2 by 3 in single.
void constant(const char *name, double v)
{
    registerBuiltin(name, [name, v](Context &, Args &args, int) -> Results {
        if (args.empty()) return {Value::scalar(v)};
        ClassId cls = ClassId::Double;
        if (args.back().isChar()) {
            if (!classFromName(args.back().text(), cls) || !isFloatClass(cls))
                raise(std::string(name) + ": '" + args.back().text() + "' is not double or single.");
            // The class name is removed so that only sizes remain. If it was the sole argument,
            // sizes is empty and the result is 1 by 1.
            args.pop_back();
        }
        std::vector<Value> sizes = args;
        // A negative size counts as 0 and gives an empty array; the clamp comes before the cast
        // because a negative double has no defined value as an unsigned integer.
        uint64_t m = static_cast<uint64_t>(std::max(0.0, sizes.empty() ? 1.0 : argScalar(sizes, 0, name)));
        uint64_t n = sizes.size() >= 2 ? static_cast<uint64_t>(std::max(0.0, argScalar(sizes, 1, name))) : m;
        if (m * n > (1ull << 31)) raise(std::string(name) + ": the requested array is too large.");
        Value r = Value::zeros(Dims(m, n), cls);
        for (uint64_t k = 0; k < r.numel(); ++k) storeElement(cls, r.data(), k, v);
        return {r};
    });
}

Results epsilon(Context &, Args &args, int)
{
    if (args.empty()) return {Value::scalar(DBL_EPSILON)};
    if (args[0].isChar()) return {args[0].text() == "single" ? convertClass(Value::scalar(FLT_EPSILON), ClassId::Single)
                                                            : Value::scalar(DBL_EPSILON)};
    Value v = argNumeric(args, 0, "eps");
    Value r = Value::zeros(v.dims());
    for (uint64_t k = 0; k < v.numel(); ++k) {
        // The spacing is measured upwards from the absolute value, so x and -x agree. For 1 it is
        // 2^-52, and for 0 it is the smallest subnormal double. Inf and NaN have no next number to
        // measure to and give NaN.
        double x = std::fabs(v.elementAsDouble(k));
        r.re()[k] = std::isfinite(x) ? std::nextafter(x, INFINITY) - x : NAN;
    }
    return {r};
}

Results complexOf(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "complex");
    Value a = argNumeric(args, 0, "complex");
    Value b = args.size() == 2 ? argNumeric(args, 1, "complex") : Value::scalar(0);
    if (a.isComplex() || b.isComplex()) raise("complex: the arguments must be real.");
    if (!(a.isScalar() || b.isScalar() || a.dims() == b.dims())) raise("complex: the arguments must have the same size.");
    ClassId cls = a.classId() == ClassId::Single || b.classId() == ClassId::Single ? ClassId::Single : ClassId::Double;
    // Unlike applyUnary, this makes no call to dropZeroImag, so complex(1) stays stored as complex
    // with a zero imaginary part.
    Value r = Value::zeros(a.isScalar() ? b.dims() : a.dims(), cls, true);
    for (uint64_t k = 0; k < r.numel(); ++k) {
        storeElement(cls, r.data(), k, a.elementAsDouble(a.isScalar() ? 0 : k));
        storeElement(cls, r.imagData(), k, b.elementAsDouble(b.isScalar() ? 0 : k));
    }
    return {r};
}

Value part(const Value &v, bool imaginary)
{
    ClassId cls = floatResult(v);
    Value r = Value::zeros(v.dims(), cls);
    for (uint64_t k = 0; k < v.numel(); ++k)
        storeElement(cls, r.data(), k, imaginary ? v.imagAsDouble(k) : v.elementAsDouble(k));
    return r;
}

}  // namespace

void registerMathBuiltins()
{
    // Each row gives the real function, the complex one and the test for real inputs that need the
    // complex one. The lambdas around the library functions select one overload, which the bare
    // name of an overloaded function would not do.
    unary("abs", {[](double x) { return std::fabs(x); }, [](Complex z) { return Complex(std::abs(z)); }, nullptr});
    unary("sqrt", {[](double x) { return std::sqrt(x); }, [](Complex z) { return std::sqrt(z); }, negative});
    unary("exp", {[](double x) { return std::exp(x); }, [](Complex z) { return std::exp(z); }, nullptr});
    unary("log", {[](double x) { return std::log(x); }, [](Complex z) { return std::log(z); }, negative});
    // The standard library has no complex log2, so the base is changed by dividing by log(2).
    unary("log2", {[](double x) { return std::log2(x); }, [](Complex z) { return std::log(z) / std::log(2.0); }, negative});
    unary("log10", {[](double x) { return std::log10(x); }, [](Complex z) { return std::log10(z); }, negative});
    unary("sin", {[](double x) { return std::sin(x); }, [](Complex z) { return std::sin(z); }, nullptr});
    unary("cos", {[](double x) { return std::cos(x); }, [](Complex z) { return std::cos(z); }, nullptr});
    unary("tan", {[](double x) { return std::tan(x); }, [](Complex z) { return std::tan(z); }, nullptr});
    unary("asin", {[](double x) { return std::asin(x); }, [](Complex z) { return std::asin(z); }, outsideUnit});
    unary("acos", {[](double x) { return std::acos(x); }, [](Complex z) { return std::acos(z); }, outsideUnit});
    unary("atan", {[](double x) { return std::atan(x); }, [](Complex z) { return std::atan(z); }, nullptr});
    unary("sinh", {[](double x) { return std::sinh(x); }, [](Complex z) { return std::sinh(z); }, nullptr});
    unary("cosh", {[](double x) { return std::cosh(x); }, [](Complex z) { return std::cosh(z); }, nullptr});
    unary("tanh", {[](double x) { return std::tanh(x); }, [](Complex z) { return std::tanh(z); }, nullptr});
    unary("floor", {[](double x) { return std::floor(x); },
                    [](Complex z) { return Complex(std::floor(z.real()), std::floor(z.imag())); }, nullptr});
    unary("ceil", {[](double x) { return std::ceil(x); },
                   [](Complex z) { return Complex(std::ceil(z.real()), std::ceil(z.imag())); }, nullptr});
    registerBuiltin("round", roundCall);
    unary("gamma", {gammaFunction, nullptr, nullptr});
    registerBuiltin("gammaln", gammaln);
    unary("fix", {[](double x) { return std::trunc(x); },
                  [](Complex z) { return Complex(std::trunc(z.real()), std::trunc(z.imag())); }, nullptr});
    // Returning x itself in the last case carries both 0 and NaN through. The complex form guards
    // against 0 / 0 in the same way and otherwise gives the point on the unit circle in the
    // direction of z.
    unary("sign", {[](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : x; },
                   [](Complex z) { return std::abs(z) == 0 ? z : z / std::abs(z); }, nullptr});
    unary("conj", {[](double x) { return x; }, [](Complex z) { return std::conj(z); }, nullptr});
    // A negative real number lies at the angle pi, so real input needs no complex arithmetic.
    unary("angle", {[](double x) { return x < 0 ? std::numbers::pi : 0.0; }, [](Complex z) { return Complex(std::arg(z)); },
                    nullptr});
    registerBuiltin("real", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, "real");
        return {part(argNumeric(args, 0, "real"), false)};
    });
    registerBuiltin("imag", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 1, 1, "imag");
        return {part(argNumeric(args, 0, "imag"), true)};
    });
    binary("atan2", [](double y, double x) { return std::atan2(y, x); });
    binary("hypot", [](double x, double y) { return std::hypot(x, y); });
    binary("mod", modulo);
    binary("rem", remainder);
    registerBuiltin("complex", complexOf);
    registerBuiltin("eps", epsilon);
    constant("pi", std::numbers::pi);
    constant("Inf", INFINITY);
    constant("inf", INFINITY);
    constant("NaN", NAN);
    constant("nan", NAN);
    for (bool truth : {true, false})
        registerBuiltin(truth ? "true" : "false", [truth](Context &ctx, Args &args, int) -> Results {
            if (args.empty()) return {Value::logical(truth)};
            // ones or zeros reads the size arguments, so true and false accept the same ones; only
            // the class is changed afterwards.
            Value shape = ctx.callFunction(truth ? "ones" : "zeros", args, 1).at(0);
            return {convertClass(shape, ClassId::Logical)};
        });
    // Through the operators, so that xor shares their broadcasting, their
    // size errors and their refusal of NaN as a truth value.
    registerBuiltin("xor", [](Context &, Args &args, int) -> Results {
        checkArgCount(args, 2, 2, "xor");
        // Not reduces both sides to truth values before they are compared. For 5 and 3 both become
        // false, so the result is false, whereas comparing 5 and 3 directly would call them
        // different.
        return {binaryOp(Op::Ne, unaryOp(Op::Not, args[0]), unaryOp(Op::Not, args[1]))};
    });
    for (const char *name : {"i", "j"})
        registerBuiltin(name, [](Context &, Args &args, int) -> Results {
            checkArgCount(args, 0, 0, "i");
            return {Value::complexScalar(0, 1)};
        });
}

}  // namespace lang
