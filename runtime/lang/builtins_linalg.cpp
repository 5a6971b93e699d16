// Linear algebra on 2-D double matrices: eigenvalues, inverses,
// determinants, condition numbers and the matrix exponential, and the
// products of vectors.
#include <complex>

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "dim_layout.h"
#include "eigen_convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The shared gate of eig, inv, det and expm: one argument, made full, numeric or logical, square
// and finite. An empty square matrix passes, so each caller has to decide what empty means for it.
Value squareArgument(const Args &args, const char *fname)
{
    checkArgCount(args, 1, 1, fname);
    Value a = toFull(args[0]);
    if (!(a.isNumeric() || a.isLogical()) || a.dims().count > 2 || a.rows() != a.cols())
        raise(std::string(fname) + ": the argument must be a square numeric matrix, not " + a.dims().text() + " " +
              a.className() + ".");
    // The imaginary parts are tested as well as the real ones. The decompositions behind this
    // check iterate or compare pivots, and a NaN would spoil the comparisons they rely on.
    for (uint64_t k = 0; k < a.numel(); ++k)
        if (!std::isfinite(a.elementAsDouble(k)) || !std::isfinite(a.imagAsDouble(k)))
            raise(std::string(fname) + ": the matrix must not hold Inf or NaN.");
    return a;
}

// The matrix takes its scalar type from the vector, so real eigenvalues give a real matrix and
// complex ones a complex matrix. asDiagonal is only an expression, and M(...) evaluates it into a
// dense matrix before the conversion.
template <class V> Value diagonal(const V &v)
{
    using M = Eigen::Matrix<typename V::Scalar, Eigen::Dynamic, Eigen::Dynamic>;
    return matrix(M(v.asDiagonal()));
}

// Symmetric: real eigenvalues, ascending.  General: complex eigenvalues.
Results eig(Context &, Args &args, int nargout)
{
    Value a = squareArgument(args, "eig");
    if (a.isEmpty()) return nargout >= 2 ? Results{Value(), Value()} : Results{Value::matrix(0, 1)};
    if (!a.isComplex()) {
        Eigen::MatrixXd m = realOf(a);
        // The comparison is exact. A matrix that is symmetric but for a rounding error in one
        // element takes the general solver below, and so loses the ascending order and the
        // orthonormal vectors. For [2 1; 1 2] this branch gives 1 and 3.
        if (m == m.transpose()) {
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> s(m);
            if (nargout >= 2) return {matrix(s.eigenvectors()), diagonal(s.eigenvalues())};
            return {column(s.eigenvalues())};
        }
        // The flag asks for eigenvectors only when a second output is wanted, which saves work.
        // Eigen does not allow eigenvectors() on a solver built without them, so the flag and the
        // test on the next line must agree.
        Eigen::EigenSolver<Eigen::MatrixXd> s(m, nargout >= 2);
        if (nargout >= 2) return {matrix(Eigen::MatrixXcd(s.eigenvectors())), diagonal(s.eigenvalues())};
        return {column(Eigen::VectorXcd(s.eigenvalues()))};
    }
    Eigen::ComplexEigenSolver<Eigen::MatrixXcd> s(complexOf(a), nargout >= 2);
    if (nargout >= 2) return {matrix(Eigen::MatrixXcd(s.eigenvectors())), diagonal(s.eigenvalues())};
    return {column(Eigen::VectorXcd(s.eigenvalues()))};
}

// A singular matrix is a warning and not an error: the result is then a real matrix filled with
// Inf, even for complex input. cond counts on this, since it takes the norm of what inv returns.
template <class M> Value inverseOf(Context &ctx, const M &m)
{
    // Full pivoting reveals the rank. isInvertible judges the pivots against a threshold relative
    // to the largest, so a nearly singular matrix can be reported as singular too.
    Eigen::FullPivLU<M> lu(m);
    if (!lu.isInvertible()) {
        ctx.warn("Matrix is singular to working precision.");
        return matrix(Eigen::MatrixXd(Eigen::MatrixXd::Constant(m.rows(), m.cols(), INFINITY)));
    }
    return matrix(M(lu.inverse()));
}

Results inv(Context &ctx, Args &args, int)
{
    Value a = squareArgument(args, "inv");
    if (a.isEmpty()) return {Value()};
    if (a.isComplex()) return {inverseOf(ctx, complexOf(a))};
    return {inverseOf(ctx, realOf(a))};
}

Results det(Context &, Args &args, int)
{
    Value a = squareArgument(args, "det");
    if (a.isComplex()) {
        std::complex<double> d = complexOf(a).determinant();
        // A complex matrix may well have a real determinant; an imaginary part of exactly zero
        // gives a real scalar.
        return {d.imag() == 0 ? Value::scalar(d.real()) : Value::complexScalar(d.real(), d.imag())};
    }
    // The determinant of an empty matrix is the empty product, 1.
    return {Value::scalar(a.isEmpty() ? 1.0 : realOf(a).determinant())};
}

// cond(A): the ratio of the largest singular value to the smallest;
// cond(A, p) = norm(A, p) * norm(inv(A), p) for p of 1, Inf or 'fro'.
Results cond(Context &ctx, Args &args, int)
{
    checkArgCount(args, 1, 2, "cond");
    Value a = argNumeric(args, 0, "cond");
    if (a.dims().count > 2) raise("cond: the argument must be a 2-D matrix.");
    for (uint64_t k = 0; k < a.numel(); ++k)
        if (!std::isfinite(a.elementAsDouble(k)) || !std::isfinite(a.imagAsDouble(k)))
            raise("cond: the matrix must not hold Inf or NaN.");
    // The 2-norm is used when p is absent or the number 2. Text is tested first so that argScalar
    // is not asked to read 'fro' as a number.
    bool two = args.size() < 2 || (!args[1].isChar() && argScalar(args, 1, "cond") == 2);
    if (a.isEmpty()) return {Value::scalar(0)};
    if (two) {
        // Real input is widened to complex as well, so one decomposition serves both; singular
        // values are real either way. This path accepts matrices that are not square, whereas the
        // path through inv below does not.
        Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXcd>(complexOf(a)).singularValues();
        double smallest = sv.minCoeff();
        // Testing for zero first keeps a zero matrix from giving 0 / 0 = NaN; its condition number
        // is Inf.
        return {Value::scalar(smallest == 0 ? INFINITY : sv.maxCoeff() / smallest)};
    }
    Args square{a};
    // inv is called by name through the context, so its check for a square matrix and its warning
    // about a singular one reach the user of cond as well.
    Value inverse = ctx.callFunction("inv", square, 1).at(0);
    Args ofA{a, args[1]}, ofInverse{inverse, args[1]};
    double product = ctx.callFunction("norm", ofA, 1).at(0).scalarValue() *
                     ctx.callFunction("norm", ofInverse, 1).at(0).scalarValue();
    // For a zero matrix the product is 0 * Inf = NaN, which is reported as Inf, in agreement with
    // the 2-norm path.
    return {Value::scalar(std::isnan(product) ? INFINITY : product)};
}

// This is the exponential of the matrix as a whole, not of its elements: expm(zeros(2)) is the
// identity, while exp(zeros(2)) is all ones. Eigen's exp() returns a lazy object, which the
// explicit matrix types evaluate.
Results expm(Context &, Args &args, int)
{
    Value a = squareArgument(args, "expm");
    if (a.isEmpty()) return {Value()};
    if (a.isComplex()) return {matrix(Eigen::MatrixXcd(complexOf(a).exp()))};
    return {matrix(Eigen::MatrixXd(realOf(a).exp()))};
}

using Complex = std::complex<double>;

// Two arguments of one size: the common layout along dim (the dimension
// argument k, or the first of size `length`, or the first not 1).
int productDim(const Args &args, size_t k, const Value &a, const Value &b, const char *fname, uint64_t length)
{
    if (!(a.dims() == b.dims())) raise(errid::kDimensionMismatch, std::string(fname) + ": the arguments must have the same size (" +
                                                                      a.dims().text() + " and " + b.dims().text() + ").");
    if (args.size() > k) return dimArgument(args, k, fname, a);
    // A length of 0 switches the search off, as dot wants. With 3, a 2-by-3 argument of cross
    // gives index 1 and a 3-by-3 one gives index 0, because the first match wins.
    for (int d = 0; length && d < a.dims().count; ++d)
        if (a.dims()[d] == length) return d;
    return defaultDim(a);
}

Complex complexAt(const Value &v, uint64_t k) { return {v.elementAsDouble(k), v.imagAsDouble(k)}; }

// dot(a, b, dim): the sum of conj(a) .* b; vectors of one length in any
// orientation.
Results dot(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "dot");
    Value a = argNumeric(args, 0, "dot"), b = argNumeric(args, 1, "dot");
    // Only b takes a new shape, so that a row and a column pass the size check in productDim: [1 2
    // 3] with [4; 5; 6] gives 32. With an explicit dim the shapes are left alone and must already
    // agree.
    if (a.isVector() && b.isVector() && a.numel() == b.numel() && args.size() == 2) b.reshape(a.dims());
    int dim = productDim(args, 2, a, b, "dot", 0);
    DimLayout l = layoutAlong(a, dim);
    // The result starts out complex because the sums are; dropZeroImag at the end deals with the
    // imaginary part that real arguments leave at zero.
    Value r = Value::zeros(l.result, ClassId::Double, true);
    for (uint64_t n = 0; n < l.lines(); ++n) {
        Complex s = 0;
        for (uint64_t k = 0; k < l.length; ++k) {
            uint64_t at = l.first(n) + k * l.stride;
            s += std::conj(complexAt(a, at)) * complexAt(b, at);
        }
        r.re()[n] = s.real();
        r.im()[n] = s.imag();
    }
    r.dropZeroImag();
    return {r};
}

// cross(a, b, dim): the vector product along the first dimension of
// length 3; two 3-element vectors in any orientation take a's.
Results cross(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "cross");
    Value a = argReal(args, 0, "cross"), b = argReal(args, 1, "cross");
    if (a.isVector() && b.isVector() && a.numel() == 3 && b.numel() == 3 && args.size() == 2) b.reshape(a.dims());
    int dim = productDim(args, 2, a, b, "cross", 3);
    DimLayout l = layoutAlong(a, dim);
    // An explicit dim, or the default one when no dimension has length 3, can lead to another
    // length. The loops below use exactly three positions per line, so this test must come before
    // them.
    if (l.length != 3) raise("cross: the arguments must have 3 elements along the dimension.");
    Value r = Value::zeros(a.dims());
    for (uint64_t n = 0; n < l.lines(); ++n) {
        uint64_t at[3];
        for (uint64_t k = 0; k < 3; ++k) at[k] = l.first(n) + k * l.stride;
        for (uint64_t k = 0; k < 3; ++k) {
            // The cyclic indices give the sign pattern without separate cases: for k = 0 they are
            // 1 and 2, for k = 1 they are 2 and 0, for k = 2 they are 0 and 1. So [1 0 0] with [0
            // 1 0] gives [0 0 1].
            uint64_t i = at[(k + 1) % 3], j = at[(k + 2) % 3];
            r.re()[at[k]] = a.elementAsDouble(i) * b.elementAsDouble(j) - a.elementAsDouble(j) * b.elementAsDouble(i);
        }
    }
    return {r};
}

}  // namespace

// cond finds inv and norm through the context by name when it runs, so both names must be
// registered by then; inv is registered here.
void registerLinalgBuiltins()
{
    registerBuiltin("eig", eig);
    registerBuiltin("inv", inv);
    registerBuiltin("det", det);
    registerBuiltin("cond", cond);
    registerBuiltin("expm", expm);
    registerBuiltin("dot", dot);
    registerBuiltin("cross", cross);
}

}  // namespace lang
