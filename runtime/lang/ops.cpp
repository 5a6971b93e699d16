/*
 * Evaluates binary and unary operators on values. binaryOp and unaryOp refuse function handles
 * first; pairs of real scalars then take a short path, elementwise operators go to one
 * broadcasting loop with an in-place variant for real doubles, and products, divisions and powers
 * of matrices go to Eigen through copies or maps. Sparse operands are expanded to full for the
 * work, and arithmetic results are made sparse again at the end where that applies. Arithmetic
 * runs in double or complex double, and results of other classes are stored element by element
 * through storeElement.
 */
#include "ops.h"

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>

#include "convert.h"
#include "error.h"
#include "operator_warnings.h"
#include "scalar_ops.h"

namespace lang {

namespace {

using Complex = std::complex<double>;

bool isElementwise(Op op)
{
    switch (op) {
    case Op::Mul:
    case Op::Div:
    case Op::LeftDiv:
    case Op::Pow: return false;
    default: return true;
    }
}

// Result dimensions with scalar and singleton expansion.
Dims broadcastDims(const Value &a, const Value &b, Op op)
{
    if (a.isScalar()) return b.dims();
    if (b.isScalar()) return a.dims();
    Dims r;
    int n = a.dims().count > b.dims().count ? a.dims().count : b.dims().count;
    r.count = static_cast<uint8_t>(n);
    // Example: 3x1 with 1x4 gives 3x4, while 2x3 with 2x4 raises. A size of 0 against 1 stays 0.
    // The loop also reads the operand with fewer dimensions past its own count, which needs Dims
    // to answer 1 there.
    for (int k = 0; k < n; ++k) {
        uint64_t x = a.dims()[k], y = b.dims()[k];
        if (x != y && x != 1 && y != 1)
            raise(errid::kDimensionMismatch, std::string("Matrix dimensions must agree for '") + opSymbol(op) + "' (" +
                  a.dims().text() + " and " + b.dims().text() + ").");
        r.size[k] = x == 1 ? y : x;
    }
    return r;
}

// Index of result element k in an operand of dimensions d.
struct Broadcast {
    Dims result;
    Dims source;
    bool direct;

    Broadcast(const Dims &r, const Dims &s) : result(r), source(s), direct(r == s || s.numel() == 1) {}

    uint64_t at(uint64_t k) const
    {
        if (direct) return source.numel() == 1 ? 0 : k;
        // Peels one subscript of k per dimension, first dimension fastest, and skips those where
        // the operand has size 1. For a 1x3 source in a 2x3 result, k = 5 gives subscripts 1 and
        // 2; the first is skipped and the second, with stride 1, gives index 2.
        uint64_t idx = 0, stride = 1;
        for (int d = 0; d < result.count; ++d) {
            uint64_t sub = k % result.size[d];
            k /= result.size[d];
            if (source[d] != 1) idx += sub * stride;
            stride *= source[d];
        }
        return idx;
    }
};

// The tight loop for real doubles; writes into a temporary when one can
// take the result.
template <class F> Value realDoubleLoop(Value &a, Value &b, const Dims &dims, F f)
{
    uint64_t n = dims.numel();
    Value r;
    if (a.isRealScalar() && b.isRealScalar()) return Value::scalar(f(a.scalarValue(), b.scalarValue()));
    // A payload held only here can take the result in place.
    Value *reuse = nullptr;
    // Taken over from the caller, whose a and b must not be read afterwards; the locals keep the
    // operand that is not reused alive through the loop.
    Value left = std::move(a);
    Value right = std::move(b);
    const double *x = left.re();
    const double *y = right.re();
    bool xs = left.numel() == 1, ys = right.numel() == 1;
    // An operand is overwritten only if it has the result's exact shape and no other value shares
    // its payload; otherwise the change would show in variables still holding it. Working in place
    // is sound because element k is read before it is written and no other element depends on it.
    if (!xs && left.dims() == dims && left.ownsPayloadAlone()) reuse = &left;
    else if (!ys && right.dims() == dims && right.ownsPayloadAlone()) reuse = &right;
    if (reuse) {
        r = std::move(*reuse);
        // The move empties the reused operand, so its pointer has to come from r from here on.
        x = (reuse == &left) ? r.re() : left.re();
        y = (reuse == &right) ? r.re() : right.re();
    } else {
        r = Value::uninitialized(dims);
    }
    double *out = r.re();
    if (xs && ys) {
        out[0] = f(x[0], y[0]);
    } else if (xs) {
        double c = x[0];
        for (uint64_t k = 0; k < n; ++k) out[k] = f(c, y[k]);
    } else if (ys) {
        double c = y[0];
        for (uint64_t k = 0; k < n; ++k) out[k] = f(x[k], c);
    } else {
        for (uint64_t k = 0; k < n; ++k) out[k] = f(x[k], y[k]);
    }
    return r;
}

bool fastRealDouble(const Value &a, const Value &b, const Dims &dims)
{
    auto ok = [&](const Value &v) {
        return v.isDouble() && !v.isComplex() && !v.isSparse() && (v.numel() == 1 || v.dims() == dims);
    };
    return ok(a) && ok(b);
}

// Powers have no case here and would come back as an empty Value, which is why elementwise keeps
// ElPow away.
Value fastArithmetic(Op op, Value &a, Value &b, const Dims &dims)
{
    switch (op) {
    case Op::Add: return realDoubleLoop(a, b, dims, [](double x, double y) { return x + y; });
    case Op::Sub: return realDoubleLoop(a, b, dims, [](double x, double y) { return x - y; });
    case Op::Mul:
    case Op::ElMul: return realDoubleLoop(a, b, dims, [](double x, double y) { return x * y; });
    case Op::Div:
    case Op::ElDiv: return realDoubleLoop(a, b, dims, [](double x, double y) { return x / y; });
    case Op::LeftDiv:
    case Op::ElLeftDiv: return realDoubleLoop(a, b, dims, [](double x, double y) { return y / x; });
    default: return Value();
    }
}

// Looks at the operands as wholes, not at matching pairs: [-1 4] .^ [2 0.5] answers true although
// neither pair needs it. One yes makes elementwise compute the whole result as complex. A NaN
// exponent counts as a fraction, since it differs from its own floor.
bool powerNeedsComplex(const Value &a, const Value &b)
{
    bool anyNegative = false, anyFraction = false;
    for (uint64_t k = 0; k < a.numel() && !anyNegative; ++k) anyNegative = a.elementAsDouble(k) < 0;
    for (uint64_t k = 0; k < b.numel() && !anyFraction; ++k) {
        double y = b.elementAsDouble(k);
        anyFraction = y != std::floor(y);
    }
    return anyNegative && anyFraction;
}

Value elementwise(Op op, Value a, Value b)
{
    a = toFull(a);
    b = toFull(b);
    Dims dims = broadcastDims(a, b, op);
    bool compare = isComparison(op) || isLogicalOp(op);
    // Comparisons and logical operators do not ask resultClass for a class, so structs and cells
    // have to be refused separately just below.
    ClassId cls = compare ? ClassId::Logical : resultClass(a, b, opSymbol(op));
    if (compare && (a.isStruct() || a.isCell() || b.isStruct() || b.isCell()))
        raise(std::string("Operator '") + opSymbol(op) + "' is not defined for " +
              (a.isStruct() || a.isCell() ? a.className() : b.className()) + " values.");
    bool complex = a.isComplex() || b.isComplex();
    // Only floating classes may turn complex: with an integer result class, a negative base and a
    // fractional exponent stay on the real path.
    if (op == Op::ElPow && !complex && isFloatClass(cls)) complex = powerNeedsComplex(a, b);
    // Both operands are scanned in full before computing, so a NaN raises even where the other
    // operand would decide the answer, as in [0 1] & [NaN 1].
    if (isLogicalOp(op))
        for (const Value *v : {&a, &b})
            for (uint64_t k = 0; k < v->numel(); ++k)
                if (std::isnan(v->elementAsDouble(k))) raise("NaN values cannot be converted to logical.");
    if (!compare && !complex && cls == ClassId::Double && fastRealDouble(a, b, dims) && op != Op::ElPow)
        return fastArithmetic(op, a, b, dims);
    uint64_t n = dims.numel();
    Broadcast ia(dims, a.dims()), ib(dims, b.dims());
    Value r = Value::zeros(dims, cls, complex && !compare);
    if (!complex) {
        for (uint64_t k = 0; k < n; ++k)
            storeElement(cls, r.data(), k, realScalarOp(op, a.elementAsDouble(ia.at(k)), b.elementAsDouble(ib.at(k))));
        return r;
    }
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t p = ia.at(k), q = ib.at(k);
        Complex z = scalarOp(op, Complex(a.elementAsDouble(p), a.imagAsDouble(p)),
                             Complex(b.elementAsDouble(q), b.imagAsDouble(q)));
        storeElement(cls, r.data(), k, z.real());
        if (!compare) storeElement(cls, r.imagData(), k, z.imag());
    }
    if (!compare) r.dropZeroImag();
    return r;
}

void requireMatrix(const Value &v, Op op)
{
    if (v.dims().count > 2)
        raise(std::string("Operator '") + opSymbol(op) + "' needs 2-D matrices, not " + v.dims().text() + ".");
    if (v.isStruct() || v.isCell())
        raise(std::string("Operator '") + opSymbol(op) + "' is not defined for " + v.className() + " values.");
}

Eigen::MatrixXcd complexMatrix(const Value &v)
{
    Eigen::MatrixXcd m(v.rows(), v.cols());
    for (uint64_t c = 0; c < v.cols(); ++c)
        for (uint64_t r = 0; r < v.rows(); ++r) {
            // Column-major, as Eigen's default layout is too: in a 2x3 value, row 1 of column 2
            // (counted from 0) is element 1 + 2 * 2 = 5.
            uint64_t k = r + c * v.rows();
            m(r, c) = Complex(v.elementAsDouble(k), v.imagAsDouble(k));
        }
    return m;
}

Eigen::MatrixXd realMatrix(const Value &v)
{
    Eigen::MatrixXd m(v.rows(), v.cols());
    for (uint64_t k = 0; k < v.numel(); ++k) m.data()[k] = v.elementAsDouble(k);
    return m;
}

Value fromEigen(const Eigen::MatrixXd &m, ClassId cls)
{
    Value r = Value::matrix(m.rows(), m.cols(), cls);
    for (Eigen::Index k = 0; k < m.size(); ++k) storeElement(cls, r.data(), k, m.data()[k]);
    return r;
}

Value fromEigen(const Eigen::MatrixXcd &m, ClassId cls)
{
    Value r = Value::matrix(m.rows(), m.cols(), cls, true);
    for (Eigen::Index k = 0; k < m.size(); ++k) {
        storeElement(cls, r.data(), k, m.data()[k].real());
        storeElement(cls, r.imagData(), k, m.data()[k].imag());
    }
    r.dropZeroImag();
    return r;
}

// A handle is called, not computed with.
[[noreturn]] void refuseHandle(Op op)
{
    raise(std::string("Operator '") + opSymbol(op) + "' is not defined for function_handle values.");
}

[[noreturn]] void mismatch(Op op, const Value &a, const Value &b)
{
    raise(errid::kDimensionMismatch, std::string("Matrix dimensions must agree for '") + opSymbol(op) + "' (" +
                                         a.dims().text() + " and " + b.dims().text() + ").");
}

// x = a \ b: LU for square systems, least squares otherwise.  With an
// empty operand there is nothing to solve and the answer is the zeros of
// its size; the decompositions are never asked about a matrix with rows
// but no columns.
Value solve(const Value &a, const Value &b, Op op)
{
    requireMatrix(a, op);
    requireMatrix(b, op);
    if (a.rows() != b.rows()) mismatch(op, a, b);
    ClassId cls = resultClass(a, b, opSymbol(op));
    if (a.isEmpty() || b.isEmpty()) return Value::matrix(a.cols(), b.cols(), cls);
    if (a.isComplex() || b.isComplex()) {
        Eigen::MatrixXcd A = complexMatrix(a), B = complexMatrix(b);
        if (A.rows() == A.cols()) return fromEigen(Eigen::MatrixXcd(A.partialPivLu().solve(B)), cls);
        return fromEigen(Eigen::MatrixXcd(A.colPivHouseholderQr().solve(B)), cls);
    }
    Eigen::MatrixXd A = realMatrix(a), B = realMatrix(b);
    if (A.rows() == A.cols()) {
        // Full pivoting is slower than partial pivoting but can tell whether the matrix is
        // invertible. [1 2; 2 4] has rank 1, so it takes the branch below: a warning and a result
        // filled with Inf instead of an exception.
        Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
        if (!lu.isInvertible()) {
            warnFromOperator("Matrix is singular to working precision.");
            Eigen::MatrixXd inf = Eigen::MatrixXd::Constant(A.cols(), B.cols(), INFINITY);
            return fromEigen(inf, cls);
        }
        return fromEigen(Eigen::MatrixXd(lu.solve(B)), cls);
    }
    // More or fewer equations than unknowns: a = [1; 1] and b = [1; 3] give x = 2, the value with
    // the least squared error.
    return fromEigen(Eigen::MatrixXd(A.colPivHouseholderQr().solve(B)), cls);
}

Value matrixPower(const Value &a, const Value &b)
{
    requireMatrix(a, Op::Pow);
    if (a.rows() != a.cols()) raise("Operator '^' needs a square matrix (" + a.dims().text() + ").");
    double p = b.scalarValue();
    if (b.isComplex() || p != std::floor(p)) raise("Operator '^' supports only integer powers of a matrix.");
    Value base = a;
    // A negative power inverts once, by solving a * x = I, and then raises the inverse to the
    // positive power.
    if (p < 0) {
        base = solve(a, fromEigen(Eigen::MatrixXd(Eigen::MatrixXd::Identity(a.rows(), a.rows())), ClassId::Double), Op::Pow);
        p = -p;
    }
    Value r = fromEigen(Eigen::MatrixXd(Eigen::MatrixXd::Identity(a.rows(), a.rows())), ClassId::Double);
    // Squares and multiplies over the bits of the exponent. For p = 5 (binary 101) r becomes a,
    // base grows to a^2 and a^4, and r ends as a * a^4. For p = 0 the loop is skipped and the
    // identity is returned.
    for (uint64_t e = static_cast<uint64_t>(p); e; e >>= 1) {
        if (e & 1) r = matrixMultiply(r, base);
        if (e > 1) base = matrixMultiply(base, base);
    }
    return r;
}

Value notValue(const Value &a)
{
    if (a.isRealScalar()) return Value::logical(a.scalarValue() == 0.0);
    if (a.isStruct() || a.isCell()) raise(std::string("Operator '~' is not defined for ") + a.className() + " values.");
    Value f = toFull(a);
    Value r = Value::zeros(f.dims(), ClassId::Logical);
    for (uint64_t k = 0; k < f.numel(); ++k) {
        double x = f.elementAsDouble(k);
        if (std::isnan(x)) raise("NaN values cannot be converted to logical.");
        // A complex element counts as zero only when both parts are: ~[0 2i] gives [1 0].
        r.as<uint8_t>()[k] = (x == 0.0 && f.imagAsDouble(k) == 0.0) ? 1 : 0;
    }
    return r;
}

Value negate(Value a)
{
    if (a.isRealScalar()) return Value::scalar(-a.scalarValue());
    if (a.isStruct() || a.isCell()) raise(std::string("Operator '-' is not defined for ") + a.className() + " values.");
    a = toFull(a);
    ClassId cls = (a.isChar() || a.isLogical()) ? ClassId::Double : a.classId();
    if (cls == ClassId::Double && a.isDouble()) {
        // Other values may share this payload; without a copy of its own, negating in place would
        // change them too.
        a.makeUnique();
        for (uint64_t k = 0; k < a.numel(); ++k) a.re()[k] = -a.re()[k];
        if (a.isComplex())
            for (uint64_t k = 0; k < a.numel(); ++k) a.im()[k] = -a.im()[k];
        return a;
    }
    Value r = Value::zeros(a.dims(), cls, a.isComplex());
    for (uint64_t k = 0; k < a.numel(); ++k) {
        storeElement(cls, r.data(), k, -a.elementAsDouble(k));
        if (a.isComplex()) storeElement(cls, r.imagData(), k, -a.imagAsDouble(k));
    }
    return r;
}

}  // namespace

// Takes one of three routes. A real base and exponent with a real answer use the real pow, as
// (-2)^3 = -8. Whole exponents up to 64 in size multiply repeatedly, so (1+2i)^2 is exactly -3+4i,
// free of the rounding that logarithms bring. The rest, such as (-8)^(1/3) or a complex exponent,
// goes to the complex pow and gives the principal value.
Complex complexPow(Complex x, Complex y)
{
    if (y.imag() == 0.0 && x.imag() == 0.0 && (x.real() >= 0.0 || y.real() == std::floor(y.real())))
        return std::pow(x.real(), y.real());
    if (y.imag() == 0.0 && y.real() == std::floor(y.real()) && std::fabs(y.real()) <= 64) {
        Complex r = 1.0;
        int n = static_cast<int>(std::fabs(y.real()));
        for (int k = 0; k < n; ++k) r *= x;
        return y.real() < 0 ? 1.0 / r : r;
    }
    return std::pow(x, y);
}

const char *opSymbol(Op op)
{
    // One for each member of Op, in the order Op declares them.
    static constexpr const char *kNames[] = {"+",  "-",  "*",  "/", "\\", "^",  ".*", "./", ".\\",
                                             ".^", "==", "~=", "<", "<=", ">",  ">=", "&",  "|",
                                             "&&", "||", "-",  "+", "~",  "'",  ".'"};
    // Catches a member of Op added without a symbol, provided Transpose stays the last member; two
    // symbols in swapped places would still pass.
    static_assert(std::size(kNames) == static_cast<size_t>(Op::Transpose) + 1);
    return kNames[static_cast<int>(op)];
}

Value transpose(const Value &a, bool conjugate)
{
    if (a.dims().count > 2) raise("Transpose needs a 2-D matrix, not " + a.dims().text() + ".");
    if (a.isRealScalar()) return a;
    if (a.isSparse()) return toSparse(transpose(toFull(a), conjugate));
    uint64_t m = a.rows(), n = a.cols();
    // Cells and structs hold items rather than plain bytes, nf per element with one struct's
    // fields side by side, so each item is assigned on its own. Element (i, j) sits at i + j * m
    // in the source and j + i * n in the result: in a 2x3 array, (0, 1) moves from 2 to 1.
    if (a.isCell() || a.isStruct()) {
        Value r = a.isCell() ? Value::cell(Dims(n, m)) : Value::structArray(Dims(n, m), a.fieldNames());
        size_t nf = a.isCell() ? 1 : a.fieldNames().size();
        for (uint64_t i = 0; i < m; ++i)
            for (uint64_t j = 0; j < n; ++j)
                for (size_t f = 0; f < nf; ++f)
                    r.item((j + i * n) * nf + f) = a.item((i + j * m) * nf + f);
        return r;
    }
    Value r = Value::zeros(Dims(n, m), a.classId(), a.isComplex());
    size_t es = elementSize(a.classId());
    const unsigned char *src = static_cast<const unsigned char *>(a.data());
    unsigned char *dst = static_cast<unsigned char *>(r.data());
    for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < n; ++j) std::memcpy(dst + (j + i * n) * es, src + (i + j * m) * es, es);
    if (a.isComplex()) {
        src = static_cast<const unsigned char *>(a.imagData());
        dst = static_cast<unsigned char *>(r.imagData());
        for (uint64_t i = 0; i < m; ++i)
            for (uint64_t j = 0; j < n; ++j) std::memcpy(dst + (j + i * n) * es, src + (i + j * m) * es, es);
        if (conjugate)
            for (uint64_t k = 0; k < r.numel(); ++k)
                storeElement(r.classId(), r.imagData(), k, -r.imagAsDouble(k));
    }
    return r;
}

Value matrixMultiply(const Value &a0, const Value &b0)
{
    // Elementwise multiplication by a scalar gives the same answer; binaryOp does not come back
    // here for ElMul, so the mutual calls end.
    if (a0.isScalar() || b0.isScalar()) return binaryOp(Op::ElMul, a0, b0);
    Value a = toFull(a0), b = toFull(b0);
    requireMatrix(a, Op::Mul);
    requireMatrix(b, Op::Mul);
    if (a.cols() != b.rows())
        raise(errid::kDimensionMismatch, "Inner matrix dimensions must agree for '*' (" + a.dims().text() + " and " + b.dims().text() + ").");
    ClassId cls = resultClass(a, b, "*");
    if (a.isComplex() || b.isComplex()) return fromEigen(Eigen::MatrixXcd(complexMatrix(a) * complexMatrix(b)), cls);
    if (a.isDouble() && b.isDouble()) {
        Value r = Value::matrix(a.rows(), b.cols());
        // Maps let Eigen work on the payloads directly, without copies. noalias drops Eigen's
        // temporary, which is sound because r was just allocated and overlaps neither operand.
        Eigen::Map<const Eigen::MatrixXd> A(a.re(), a.rows(), a.cols());
        Eigen::Map<const Eigen::MatrixXd> B(b.re(), b.rows(), b.cols());
        Eigen::Map<Eigen::MatrixXd> R(r.re(), r.rows(), r.cols());
        R.noalias() = A * B;
        return r;
    }
    return fromEigen(Eigen::MatrixXd(realMatrix(a) * realMatrix(b)), cls);
}

Value binaryOp(Op op, Value a, Value b)
{
    if (a.isFunctionHandle() || b.isFunctionHandle()) refuseHandle(op);
    if (a.isRealScalar() && b.isRealScalar()) {
        double x = a.scalarValue(), y = b.scalarValue();
        if (isComparison(op) || isLogicalOp(op)) {
            if (isLogicalOp(op) && (std::isnan(x) || std::isnan(y)))
                raise("NaN values cannot be converted to logical.");
            return Value::logical(realScalarOp(op, x, y) != 0.0);
        }
        if (powerIsComplex(op, x, y)) {
            Complex z = complexPow(x, y);
            return Value::complexScalar(z.real(), z.imag());
        }
        return Value::scalar(realScalarOp(op, x, y));
    }
    if (isElementwise(op)) {
        // Arithmetic keeps sparse storage sparse; comparisons give full logicals.
        bool sparse = (a.isSparse() || b.isSparse()) && !isComparison(op) && !isLogicalOp(op);
        // The sparse flag is taken before this call because the operands are moved from here.
        // toSparse is limited to two dimensions, so a larger result stays full.
        Value r = elementwise(op, std::move(a), std::move(b));
        return sparse && r.dims().count == 2 ? toSparse(r) : r;
    }
    switch (op) {
    case Op::Mul: {
        bool sparse = a.isSparse() || b.isSparse();
        Value r = matrixMultiply(a, b);
        return sparse && !r.isSparse() ? toSparse(r) : r;
    }
    case Op::Div:
        if (b.isScalar()) return elementwise(Op::ElDiv, std::move(a), std::move(b));
        // a / b is (b' \ a')'; a mismatch is reported with the operands as written.
        requireMatrix(a, op);
        requireMatrix(b, op);
        if (a.cols() != b.cols()) mismatch(op, a, b);
        // Plain transposes are enough even for complex operands, since conjugating on the way in
        // and out would cancel. Sizes for a 2x3 over a 3x3: the solve is 3x3 against 3x2, giving
        // 3x2, and the last transpose gives 2x3.
        return transpose(solve(transpose(toFull(b), false), transpose(toFull(a), false), op), false);
    case Op::LeftDiv:
        if (a.isScalar()) return elementwise(Op::ElLeftDiv, std::move(a), std::move(b));
        return solve(toFull(a), toFull(b), op);
    case Op::Pow:
        if (a.isScalar() && b.isScalar()) return elementwise(Op::ElPow, std::move(a), std::move(b));
        if (b.isScalar()) return matrixPower(toFull(a), b);
        raise("Operator '^' needs a square matrix and a scalar power; use '.^' for elements.");
    default: return Value();
    }
}

Value unaryOp(Op op, Value a)
{
    if (a.isFunctionHandle()) refuseHandle(op);
    switch (op) {
    case Op::Neg: return negate(std::move(a));
    case Op::Plus:
        if (a.isStruct() || a.isCell()) raise(std::string("Operator '+' is not defined for ") + a.className() + " values.");
        // A plus sign still does arithmetic: +'a' is 97 and +true is 1.
        if (a.isChar() || a.isLogical()) return convertClass(a, ClassId::Double);
        return a;
    case Op::Not: return notValue(a);
    case Op::CTranspose: return transpose(a, true);
    case Op::Transpose: return transpose(a, false);
    default: return a;
    }
}

}  // namespace lang
