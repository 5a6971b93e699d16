// Arithmetic of whole numbers: factorials, binomial coefficients, primes,
// common divisors and multiples, the bit operations and the bytes of an
// array seen as another class.
#include <cmath>
#include <cstring>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Doubles hold every integer up to this one exactly.
constexpr double kFlintMax = 9007199254740992.0;

// The finite test comes first because floor leaves an infinity unchanged, so the equality alone
// would accept it; NaN fails as well.
bool isWhole(double x) { return std::isfinite(x) && x == std::floor(x); }

// Tests the elements one by one and returns the argument in the class argReal gave it, so callers
// still see integer classes. An empty argument passes, and so does -0, since -0 < 0 is false. With
// nonNegative false, negative whole numbers are accepted, as gcd and bitshift need.
Value wholeArgument(const Args &args, size_t k, const char *fname, bool nonNegative)
{
    Value v = argReal(args, k, fname);
    for (uint64_t j = 0; j < v.numel(); ++j) {
        double x = v.elementAsDouble(j);
        if (!isWhole(x) || (nonNegative && x < 0))
            raise(std::string(fname) + (nonNegative ? ": the values must be non-negative integers."
                                                    : ": the values must be integers."));
    }
    return v;
}

// Two arguments of the same size, or one of them a scalar: the size of
// the result.
Dims pairDims(const Value &a, const Value &b, const char *fname)
{
    if (!(a.isScalar() || b.isScalar() || a.dims() == b.dims()))
        raise(errid::kDimensionMismatch, std::string(fname) + ": the arguments must have the same size (" +
                                             a.dims().text() + " and " + b.dims().text() + ").");
    // A scalar beside an empty array gives the empty size, so the callers' loops over the result
    // then do nothing.
    return a.isScalar() ? b.dims() : a.dims();
}

// The companion of pairDims: a scalar operand is read at element 0 for every k of the result, the
// other operand at k itself. It relies on pairDims having accepted the two sizes.
uint64_t pick(const Value &v, uint64_t k) { return v.isScalar() ? 0 : k; }

Results factorial(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "factorial");
    Value n = wholeArgument(args, 0, "factorial", true);
    // A numeric class is kept for the result; anything else that passed the argument check is
    // answered in doubles.
    ClassId cls = isNumericClass(n.classId()) ? n.classId() : ClassId::Double;
    Value r = Value::zeros(n.dims(), cls);
    for (uint64_t k = 0; k < n.numel(); ++k) {
        double x = n.elementAsDouble(k), f = 1;
        // The product leaves the range of doubles at 171!, so the finite test ends the loop there;
        // without it an argument such as 1e15 would keep the loop running on Inf. For 0 and 1 the
        // loop does not run and f stays 1.
        for (double m = 2; m <= x && std::isfinite(f); ++m) f *= m;
        storeElement(cls, r.data(), k, f);
    }
    return {r};
}

// Builds the coefficient factor by factor: after round i, r is the binomial coefficient of n - k +
// i over i, a whole number, and round removes what the division leaves over. For n = 5, k = 3 the
// symmetry makes k = 2, and r goes 1, 1 * 4 / 1 = 4, 4 * 5 / 2 = 10. Callers must make sure that k
// <= n; a larger k would turn negative here and give 1.
double binomial(double n, double k)
{
    k = std::min(k, n - k);
    double r = 1;
    for (double i = 1; i <= k && std::isfinite(r); ++i) r = std::round(r * (n - k + i) / i);
    return r;
}

// The rows of every choice of k of the n elements, in the order the
// elements stand.
Value combinations(const Value &v, uint64_t k, const char *fname)
{
    uint64_t n = v.numel();
    // More elements asked for than there are gives no rows, while k = 0 gives one row with no
    // columns.
    double count = k > n ? 0 : binomial(static_cast<double>(n), static_cast<double>(k));
    // The count stays a double until the room has been asked for, since it can be huge or Inf and
    // casting such a double to uint64_t is undefined.
    requireArrayRoom(count * static_cast<double>(k), elementSize(v.classId()), fname);
    uint64_t rows = static_cast<uint64_t>(count);
    Value r = Value::zeros(Dims(rows, k), v.classId(), v.isComplex());
    // Positions in v, counted from 0 and strictly ascending. They start as 0, 1, ..., k - 1, the
    // first choice in order.
    std::vector<uint64_t> chosen(k);
    for (uint64_t j = 0; j < k; ++j) chosen[j] = j;
    size_t size = elementSize(v.classId());
    // Elements are moved as raw bytes, so no class is converted and a 64-bit integer above 2^53
    // keeps its exact value. Real and imaginary parts lie in separate arrays and need a copy each.
    auto put = [&](const void *from, void *to, uint64_t src, uint64_t dst) {
        std::memcpy(static_cast<unsigned char *>(to) + dst * size, static_cast<const unsigned char *>(from) + src * size,
                    size);
    };
    for (uint64_t row = 0; row < rows; ++row) {
        for (uint64_t j = 0; j < k; ++j) {
            // Arrays are stored column by column, so column j of this row lies j * rows elements
            // further on.
            put(v.data(), r.data(), chosen[j], row + j * rows);
            if (v.isComplex()) put(v.imagData(), r.imagData(), chosen[j], row + j * rows);
        }
        // Steps to the next choice like an odometer. Position j - 1 can go no higher than n - k +
        // j - 1, so the walk back passes those at their top, raises the one before them and lets
        // the rest follow it closely. With n = 4, k = 2 the choice 0, 3 has its last position at
        // the top, so 0 becomes 1 and the next choice is 1, 2.
        uint64_t j = k;
        while (j > 0 && chosen[j - 1] == n - k + j - 1) --j;
        // No position can rise: this was the last choice. With k = 0 this is true at once.
        if (j == 0) break;
        ++chosen[j - 1];
        for (uint64_t i = j; i < k; ++i) chosen[i] = chosen[i - 1] + 1;
    }
    return r;
}

// nchoosek(n, k): the binomial coefficient; nchoosek(v, k): the choices.
Results nchoosek(Context &ctx, Args &args, int)
{
    checkArgCount(args, 2, 2, "nchoosek");
    Value k = wholeArgument(args, 1, "nchoosek", true);
    if (!k.isScalar()) raise("nchoosek: k must be a scalar.");
    double kk = k.scalarValue();
    // Only checked for being numeric at this point, because the elements of a vector may be
    // fractions; a scalar is held to whole numbers further down. A single element counts as n, not
    // as a vector to choose from.
    Value v = argNumeric(args, 0, "nchoosek");
    if (!v.isScalar()) {
        if (!v.isVector() && !v.isEmpty()) raise("nchoosek: the first argument must be a scalar or a vector.");
        // Tested before the cast and before combinations sets up its list of k positions.
        if (kk > 2e9) raise("nchoosek: k is too large.");
        return {combinations(v, static_cast<uint64_t>(kk), "nchoosek")};
    }
    double n = wholeArgument(args, 0, "nchoosek", true).scalarValue();
    // Keeps the precondition of binomial, which does not test it itself.
    if (kk > n) raise("nchoosek: k must be at most n.");
    double r = binomial(n, kk);
    if (r > kFlintMax) ctx.warn("nchoosek: the result is above 2^53 and may not be exact.");
    return {Value::scalar(r)};
}

// Sieve of Eratosthenes up to the limit, returned as a row in ascending order. A fractional limit
// is cut, so 10.7 acts as 10, and a limit below 2 gives no primes.
Results primes(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "primes");
    double n = argScalar(args, 0, "primes");
    // NaN would slip through both comparisons below and reach the cast to an integer, which is
    // undefined for it.
    if (std::isnan(n)) raise("primes: the limit must be a number.");
    if (n > 4e9) raise("primes: the limit must be at most 4e9.");
    uint64_t limit = n < 2 ? 0 : static_cast<uint64_t>(n);
    // std::vector<bool> packs its flags into bits, hence an eighth of a byte per number.
    requireArrayRoom(static_cast<double>(limit) / 8, 1, "primes");
    // The count of primes up to x stays below 1.26 * x / ln x, which bounds the result before the
    // work starts: for 100 it allows 27.4 against the 25 there are. Tiny limits are left out, as
    // the logarithm is 0 at 1.
    if (limit > 10) requireArrayRoom(1.26 * static_cast<double>(limit) / std::log(static_cast<double>(limit)), sizeof(double), "primes");
    std::vector<bool> composite(limit + 1, false);
    std::vector<double> found;
    for (uint64_t p = 2; p <= limit; ++p) {
        // By the time p is reached, a composite p has been marked by its smallest prime factor,
        // whose square is at most p.
        if (composite[p]) continue;
        found.push_back(static_cast<double>(p));
        // Multiples below p * p have a smaller prime factor and are marked already. With p up to
        // 4e9 the square is at most 1.6e19, which still fits in 64 bits; a higher limit on the
        // argument would break that.
        for (uint64_t m = p * p; m <= limit; m += p) composite[m] = true;
    }
    return {Value::row(found)};
}

// a * b mod m for a, b < m < 2^53 without a 128-bit product: b in 11-bit
// pieces, highest first, so that no step passes 2^64.
uint64_t mulMod(uint64_t a, uint64_t b, uint64_t m)
{
    // Both factors are then below 2^32, so the plain product fits in 64 bits.
    if (m < (uint64_t{1} << 32)) return a * b % m;
    uint64_t r = 0;
    // Five pieces cover 55 bits, enough for any b below 2^53. Since r < m < 2^53, shifting it by
    // 11 stays below 2^64, and so does a times a piece of at most 2047. For b = 5000 the last two
    // pieces are 2 and 904: r becomes 2a mod m, then (2a * 2048 + 904a) mod m, which is 5000a mod
    // m.
    for (int shift = 44; shift >= 0; shift -= 11) {
        r = (r << 11) % m;
        r = (r + a * ((b >> shift) & 0x7FF) % m) % m;
    }
    return r;
}

// Squares and multiplies along the bits of e, lowest first: for e = 13, binary 1101, it multiplies
// base^1, base^4 and base^8. The base is reduced at the start because mulMod expects factors below
// m.
uint64_t powMod(uint64_t base, uint64_t e, uint64_t m)
{
    uint64_t r = 1;
    for (base %= m; e; e >>= 1) {
        if (e & 1) r = mulMod(r, base, m);
        base = mulMod(base, base, m);
    }
    return r;
}

// Miller-Rabin with the first twelve primes as bases, which decides every
// number below 2^64.
bool primeNumber(double x)
{
    if (x < 2) return false;
    auto n = static_cast<uint64_t>(x);
    // Settles numbers with a small prime factor at once. What remains is odd and at least 41, so n
    // - 1 is even and no base below is a multiple of n.
    for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
        if (n % p == 0) return n == p;
    // Writes n - 1 as d * 2^twos with d odd; 41 gives d = 5 and twos = 3.
    uint64_t d = n - 1;
    int twos = 0;
    for (; d % 2 == 0; d /= 2) ++twos;
    for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
        // For a prime n, a^d is 1 or one of its repeated squares is n - 1. With n = 41 and a = 2,
        // 2^5 = 32 is neither, but 32 * 32 = 1024 leaves 40 = n - 1, so this base does not rule
        // out 41.
        uint64_t y = powMod(a, d, n);
        if (y == 1 || y == n - 1) continue;
        bool composite = true;
        // One squaring fewer than twos is enough: the next would give a^(n-1), and reaching 1
        // there without n - 1 before it already shows a composite.
        for (int k = 1; k < twos && composite; ++k) {
            y = mulMod(y, y, n);
            composite = y != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

Results isprime(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "isprime");
    Value v = wholeArgument(args, 0, "isprime", true);
    Value r = Value::zeros(v.dims(), ClassId::Logical);
    for (uint64_t k = 0; k < v.numel(); ++k) {
        double x = v.elementAsDouble(k);
        // Keeps numbers within the range mulMod can handle. 2^53 itself is let through, as it is
        // even and is answered before mulMod is used.
        if (x > kFlintMax) raise("isprime: the values must be at most 2^53.");
        r.as<uint8_t>()[k] = primeNumber(x);
    }
    return {r};
}

// g = a*u + b*v, g >= 0 (Euclid's algorithm carried along).
struct Bezout {
    double g, u, v;
};

// Works on the absolute values and keeps r = |a| * u + |b| * v true for both rows, so the last
// nonzero remainder comes with its factors; the signs of a and b are put back at the end. For 12
// and -18 the remainders run 12, 18, 12, 6, 0 and the result is g = 6, u = -1, v = -1. With b = 0
// the loop is skipped and g is |a|; two zeros give g = 0.
Bezout extendedGcd(double a, double b)
{
    double r0 = std::fabs(a), r1 = std::fabs(b), u0 = 1, u1 = 0, v0 = 0, v1 = 1;
    while (r1 != 0) {
        // fmod is exact, so the remainders shrink even past 2^53.
        double r2 = std::fmod(r0, r1), q = std::round((r0 - r2) / r1);
        double u2 = u0 - q * u1, v2 = v0 - q * v1;
        r0 = r1, r1 = r2, u0 = u1, u1 = u2, v0 = v1, v1 = v2;
    }
    return {r0, a < 0 ? -u0 : u0, b < 0 ? -v0 : v0};
}

// gcd(a, b, ...) and [g, u, v] = gcd(a, b); lcm(a, b, ...).
Results divisors(Args &args, int nargout, const char *fname, bool multiple)
{
    // Folds the arguments from the left: gcd(12, 18, 8) first gets 6, then gcd(6, 8) = 2. The
    // factors u and v belong to one pair, so they are given only for gcd of exactly two arguments.
    if (args.size() < 2) raise(std::string(fname) + ": at least two arguments are needed.");
    if (nargout > 1 && (multiple || args.size() > 2)) raise(std::string(fname) + ": too many results.");
    Value acc = wholeArgument(args, 0, fname, false);
    Value u, v;
    for (size_t j = 1; j < args.size(); ++j) {
        Value b = wholeArgument(args, j, fname, false);
        Dims d = pairDims(acc, b, fname);
        ClassId cls = resultClass(acc, b, fname);
        Value r = Value::zeros(d, cls);
        u = Value::zeros(d, cls), v = Value::zeros(d, cls);
        for (uint64_t k = 0; k < r.numel(); ++k) {
            double x = acc.elementAsDouble(pick(acc, k)), y = b.elementAsDouble(pick(b, k));
            Bezout e = extendedGcd(x, y);
            double value = e.g;
            // Dividing before multiplying keeps the numbers small: 12 and 18 give 12 / 6 * 18 = 36
            // without passing through 216. Zeros are taken apart, since two of them would give 0 /
            // 0.
            if (multiple) value = x == 0 || y == 0 ? 0 : std::fabs(x / e.g * y);
            storeElement(cls, r.data(), k, value);
            storeElement(cls, u.data(), k, e.u);
            storeElement(cls, v.data(), k, e.v);
        }
        // Replaced only after the loop, which still reads the old accumulator; its size may grow
        // here when a scalar meets an array.
        acc = r;
    }
    if (nargout > 1) return {acc, u, v};
    return {acc};
}

// The bits of element k as a two's complement pattern of 64 bits.
uint64_t bitsAt(const Value &v, uint64_t k)
{
    // Signed classes pass through int64_t so that the sign fills the upper bits: an int8 of -1
    // becomes 64 ones, which the right shift in bitshift counts on. Doubles are cast directly, so
    // bitOperand must have refused negative ones, whose cast to an unsigned type is undefined.
    switch (v.classId()) {
    case ClassId::Int8: return static_cast<uint64_t>(static_cast<int64_t>(v.as<int8_t>()[k]));
    case ClassId::Int16: return static_cast<uint64_t>(static_cast<int64_t>(v.as<int16_t>()[k]));
    case ClassId::Int32: return static_cast<uint64_t>(static_cast<int64_t>(v.as<int32_t>()[k]));
    case ClassId::Int64: return static_cast<uint64_t>(v.as<int64_t>()[k]);
    case ClassId::UInt8: return v.as<uint8_t>()[k];
    case ClassId::UInt16: return v.as<uint16_t>()[k];
    case ClassId::UInt32: return v.as<uint32_t>()[k];
    case ClassId::UInt64: return v.as<uint64_t>()[k];
    default: return static_cast<uint64_t>(v.elementAsDouble(k));
    }
}

// The inverse of bitsAt: the low bits that fit the class are kept and the rest dropped, so 400
// stored as uint8 becomes 144. For doubles the mask 2^53 - 1 does the same, and what is left
// converts exactly.
void storeBits(Value &r, uint64_t k, uint64_t bits)
{
    switch (r.classId()) {
    case ClassId::Int8: r.as<int8_t>()[k] = static_cast<int8_t>(bits); break;
    case ClassId::Int16: r.as<int16_t>()[k] = static_cast<int16_t>(bits); break;
    case ClassId::Int32: r.as<int32_t>()[k] = static_cast<int32_t>(bits); break;
    case ClassId::Int64: r.as<int64_t>()[k] = static_cast<int64_t>(bits); break;
    case ClassId::UInt8: r.as<uint8_t>()[k] = static_cast<uint8_t>(bits); break;
    case ClassId::UInt16: r.as<uint16_t>()[k] = static_cast<uint16_t>(bits); break;
    case ClassId::UInt32: r.as<uint32_t>()[k] = static_cast<uint32_t>(bits); break;
    case ClassId::UInt64: r.as<uint64_t>()[k] = bits; break;
    default: r.re()[k] = static_cast<double>(bits & (static_cast<uint64_t>(kFlintMax) - 1)); break;
    }
}

// An operand of a bit operation in the class of the result: doubles must
// be non-negative integers below 2^53; a double beside an integer class
// takes that class.
Value bitOperand(const Args &args, size_t k, ClassId cls, const char *fname)
{
    Value v = argReal(args, k, fname);
    if (v.isChar()) raise(std::string(fname) + ": the arguments must be numbers, not char.");
    // An integer operand is returned in its own class, with nothing to check and without regard to
    // cls.
    if (isIntegerClass(v.classId())) return v;
    for (uint64_t j = 0; j < v.numel(); ++j) {
        double x = v.elementAsDouble(j);
        // The range is tested only when the result is a double; beside an integer class a negative
        // whole double goes on to convertClass.
        if (!isWhole(x) || (cls == ClassId::Double && (x < 0 || x >= kFlintMax)))
            raise(std::string(fname) + ": the arguments must be non-negative integers below 2^53.");
    }
    return isIntegerClass(cls) ? convertClass(v, cls) : convertClass(v, ClassId::Double);
}

enum class BitOp { And, Or, Xor };

Results bitwise(Args &args, const char *fname, BitOp op)
{
    checkArgCount(args, 2, 2, fname);
    ClassId cls = resultClass(argReal(args, 0, fname), argReal(args, 1, fname), fname);
    // There is no bit pattern for single here, so single operands are worked on and answered as
    // doubles.
    if (cls == ClassId::Single) cls = ClassId::Double;
    Value a = bitOperand(args, 0, cls, fname), b = bitOperand(args, 1, cls, fname);
    Value r = Value::zeros(pairDims(a, b, fname), cls);
    for (uint64_t k = 0; k < r.numel(); ++k) {
        uint64_t x = bitsAt(a, pick(a, k)), y = bitsAt(b, pick(b, k));
        storeBits(r, k, op == BitOp::And ? x & y : op == BitOp::Or ? x | y : x ^ y);
    }
    return {r};
}

// Integer classes use all their bits, 8 for each byte of an element.
int bitWidth(ClassId cls) { return isIntegerClass(cls) ? static_cast<int>(elementSize(cls) * 8) : 53; }

// bitshift(a, k): left by k bits, right for negative k; bits shifted past
// the width of the class (53 for doubles) are lost.
Results bitshift(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "bitshift");
    ClassId cls = argReal(args, 0, "bitshift").classId();
    // The class of the result comes from the first argument alone; the class of the shift count
    // plays no part.
    if (!isIntegerClass(cls)) cls = ClassId::Double;
    Value a = bitOperand(args, 0, cls, "bitshift");
    Value n = wholeArgument(args, 1, "bitshift", false);
    Value r = Value::zeros(pairDims(a, n, "bitshift"), cls);
    bool isSigned = cls == ClassId::Int8 || cls == ClassId::Int16 || cls == ClassId::Int32 || cls == ClassId::Int64;
    int width = bitWidth(cls);
    for (uint64_t k = 0; k < r.numel(); ++k) {
        uint64_t x = bitsAt(a, pick(a, k));
        double s = n.elementAsDouble(pick(n, k));
        uint64_t out = 0;
        // The tests on s come before the casts because a C++ shift by 64 or more is undefined. A
        // left shift leaves bits above the class for storeBits to cut: 200 as uint8 shifted by 1
        // is 400, stored as 144. A right shift of a signed class copies the sign, so -5 by 1 gives
        // -3, and a distance of 64 or more leaves -1 for a negative value. Every other case keeps
        // the 0 set above.
        if (s >= 0 && s < width) out = x << static_cast<int>(s);
        else if (s < 0 && -s < 64)
            out = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(x) >> static_cast<int>(-s)) : x >> static_cast<int>(-s);
        else if (s < 0 && isSigned && static_cast<int64_t>(x) < 0)
            out = ~uint64_t{0};
        storeBits(r, k, out);
    }
    return {r};
}

// typecast(x, 'class'): the same bytes read as elements of another class.
Results typecast(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "typecast");
    Value v = argReal(args, 0, "typecast");
    if (!v.isNumeric()) raise(std::string("typecast: the argument must be numeric, not ") + v.className() + ".");
    if (!v.isVector() && !v.isEmpty()) raise("typecast: the argument must be a scalar or a vector.");
    std::string name = argText(args, 1, "typecast");
    ClassId cls;
    if (!classFromName(name, cls) || !isNumericClass(cls)) raise("typecast: '" + name + "' is not a numeric class.");
    uint64_t bytes = v.numel() * elementSize(v.classId());
    // A remainder means that the last element would be incomplete: three uint8 bytes cannot become
    // uint16, while eight make one double.
    if (bytes % elementSize(cls))
        raise("typecast: " + std::to_string(bytes) + " bytes do not make whole elements of class " + name + ".");
    uint64_t n = bytes / elementSize(cls);
    // A column stays a column, but a scalar counts as a row: one double cast to uint8 gives
    // 1-by-8. Empty input gives 1-by-0.
    bool column = v.dims().count == 2 && v.cols() == 1 && v.rows() > 1;
    Value r = Value::zeros(column ? Dims(n, 1) : Dims(1, n), cls);
    // Copying bytes avoids reading memory through a pointer of the wrong type, and the order of
    // the bytes is that of the machine. The copy is skipped for no bytes, as memcpy must not get a
    // null pointer even then.
    if (bytes) std::memcpy(r.data(), v.data(), bytes);
    return {r};
}

}  // namespace

// Makes the functions known under their names in the language. gcd and lcm share one body, as do
// the three bit operations; small lambdas supply the flag or operation that tells them apart.
void registerIntegerBuiltins()
{
    registerBuiltin("factorial", factorial);
    registerBuiltin("nchoosek", nchoosek);
    registerBuiltin("primes", primes);
    registerBuiltin("isprime", isprime);
    registerBuiltin("gcd", [](Context &, Args &a, int n) { return divisors(a, n, "gcd", false); });
    registerBuiltin("lcm", [](Context &, Args &a, int n) { return divisors(a, n, "lcm", true); });
    registerBuiltin("bitand", [](Context &, Args &a, int) { return bitwise(a, "bitand", BitOp::And); });
    registerBuiltin("bitor", [](Context &, Args &a, int) { return bitwise(a, "bitor", BitOp::Or); });
    registerBuiltin("bitxor", [](Context &, Args &a, int) { return bitwise(a, "bitxor", BitOp::Xor); });
    registerBuiltin("bitshift", bitshift);
    registerBuiltin("typecast", typecast);
}

}  // namespace lang
