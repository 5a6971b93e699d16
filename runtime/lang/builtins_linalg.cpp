// Linear algebra on 2-D double matrices.
#include <Eigen/Dense>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "eigen_convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

Value squareArgument(const Args &args, const char *fname)
{
    checkArgCount(args, 1, 1, fname);
    Value a = toFull(args[0]);
    if (!(a.isNumeric() || a.isLogical()) || a.dims().count > 2 || a.rows() != a.cols())
        raise(std::string(fname) + ": the argument must be a square numeric matrix, not " + a.dims().text() + " " +
              a.className() + ".");
    for (uint64_t k = 0; k < a.numel(); ++k)
        if (!std::isfinite(a.elementAsDouble(k)) || !std::isfinite(a.imagAsDouble(k)))
            raise(std::string(fname) + ": the matrix must not hold Inf or NaN.");
    return a;
}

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
        if (m == m.transpose()) {
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> s(m);
            if (nargout >= 2) return {matrix(s.eigenvectors()), diagonal(s.eigenvalues())};
            return {column(s.eigenvalues())};
        }
        Eigen::EigenSolver<Eigen::MatrixXd> s(m, nargout >= 2);
        if (nargout >= 2) return {matrix(Eigen::MatrixXcd(s.eigenvectors())), diagonal(s.eigenvalues())};
        return {column(Eigen::VectorXcd(s.eigenvalues()))};
    }
    Eigen::ComplexEigenSolver<Eigen::MatrixXcd> s(complexOf(a), nargout >= 2);
    if (nargout >= 2) return {matrix(Eigen::MatrixXcd(s.eigenvectors())), diagonal(s.eigenvalues())};
    return {column(Eigen::VectorXcd(s.eigenvalues()))};
}

Results inv(Context &ctx, Args &args, int)
{
    Value a = squareArgument(args, "inv");
    if (a.isEmpty()) return {Value()};
    Eigen::FullPivLU<Eigen::MatrixXd> lu(realOf(a));
    if (a.isComplex()) return {matrix(Eigen::MatrixXcd(complexOf(a).inverse()))};
    if (!lu.isInvertible()) {
        ctx.warn("Matrix is singular to working precision.");
        return {matrix(Eigen::MatrixXd(Eigen::MatrixXd::Constant(a.rows(), a.cols(), INFINITY)))};
    }
    return {matrix(Eigen::MatrixXd(lu.inverse()))};
}

Results det(Context &, Args &args, int)
{
    Value a = squareArgument(args, "det");
    if (a.isComplex()) {
        std::complex<double> d = complexOf(a).determinant();
        return {d.imag() == 0 ? Value::scalar(d.real()) : Value::complexScalar(d.real(), d.imag())};
    }
    return {Value::scalar(a.isEmpty() ? 1.0 : realOf(a).determinant())};
}

}  // namespace

void registerLinalgBuiltins()
{
    registerBuiltin("eig", eig);
    registerBuiltin("inv", inv);
    registerBuiltin("det", det);
}

}  // namespace lang
