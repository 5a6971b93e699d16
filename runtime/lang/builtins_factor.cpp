// Matrix functions beyond eig/inv/det: norms, rank, trace, Kronecker
// products, the pseudo-inverse, null and range spaces, and the LU, QR,
// Cholesky decompositions (real matrices) and the singular value
// decomposition (real or complex).
#include <cmath>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "eigen_convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// Fetches argument k as a real 2-D matrix and raises on more dimensions or on an Inf or NaN entry,
// so the decompositions built on it work on finite numbers. norm and trace fetch their argument
// themselves and do without the finiteness scan.
Value realMatrixArgument(const Args &args, size_t k, const char *fname)
{
    Value a = argReal(args, k, fname);
    if (a.dims().count > 2) raise(std::string(fname) + ": the argument must be a 2-D matrix.");
    for (uint64_t j = 0; j < a.numel(); ++j)
        if (!std::isfinite(a.elementAsDouble(j))) raise(std::string(fname) + ": the matrix must not hold Inf or NaN.");
    return a;
}

Eigen::MatrixXd matrixArgument(const Args &args, size_t k, const char *fname)
{
    return realOf(realMatrixArgument(args, k, fname));
}

// The tolerance below which singular values count as zero.
double rankTolerance(const Eigen::MatrixXd &m, const Eigen::VectorXd &sv)
{
    // maxCoeff needs at least one coefficient, so an empty vector counts as 0. For a 3x2 matrix
    // whose largest singular value is 10, the tolerance is 3 * 10 * 2.2e-16, about 6.7e-15.
    double largest = sv.size() ? sv.maxCoeff() : 0;
    return static_cast<double>(std::max(m.rows(), m.cols())) * largest * std::numeric_limits<double>::epsilon();
}

// U and V of full size, m x m and n x n.
void requireFullFactors(const Eigen::MatrixXd &m, const char *fname)
{
    // The sizes are squared as doubles, so the product cannot wrap as an integer would. The check
    // matters for long thin input: a 100000x2 matrix holds 200000 numbers, but its full U alone
    // needs 1e10.
    double rows = static_cast<double>(m.rows()), cols = static_cast<double>(m.cols());
    requireArrayRoom(rows * rows + cols * cols, sizeof(double), fname);
}

// Full rather than thin factors, so call requireFullFactors first: U and V can be far larger than
// m.
Eigen::JacobiSVD<Eigen::MatrixXd> fullSvd(const Eigen::MatrixXd &m)
{
    return Eigen::JacobiSVD<Eigen::MatrixXd>(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
}

// The p-norm over all elements in storage order, whatever the shape, which is why norm can use it
// for 'fro' too. hypot gives the modulus of a complex element. For [3 4] and p = 2 the sum is 9 +
// 16 = 25 and the result 25^(1/2) = 5.
double vectorNorm(const Value &v, double p)
{
    // An infinite p takes the largest modulus, or the smallest for -Inf, so best starts at the
    // value that the first element replaces: 0 for a maximum, INFINITY for a minimum.
    double s = 0, best = p > 0 ? 0 : INFINITY;
    for (uint64_t k = 0; k < v.numel(); ++k) {
        double x = std::hypot(v.elementAsDouble(k), v.imagAsDouble(k));
        if (std::isinf(p)) best = p > 0 ? std::max(best, x) : std::min(best, x);
        else s += std::pow(x, p);
    }
    return std::isinf(p) ? best : std::pow(s, 1 / p);
}

// The largest column sum for 1, the largest row sum for Inf, and the largest singular value for
// whatever else comes in, so the caller must have refused other p. For [1 2; 3 4] the column sums
// 4 and 6 give 6, the row sums 3 and 7 give 7. m must not be empty, because maxCoeff needs a
// coefficient.
template <class M> double matrixNorm(const M &m, double p)
{
    if (p == 1) return m.cwiseAbs().colwise().sum().maxCoeff();
    if (std::isinf(p)) return m.cwiseAbs().rowwise().sum().maxCoeff();
    return Eigen::JacobiSVD<M>(m).singularValues().maxCoeff();
}

// norm(v [, p]) for vectors; norm(A [, 1 | 2 | Inf | 'fro']) for matrices.
Results norm(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "norm");
    Value a = argNumeric(args, 0, "norm");
    if (a.dims().count > 2) raise("norm: the argument must be a vector or a 2-D matrix.");
    std::string kind = args.size() == 2 && args[1].isChar() ? args[1].text() : "";
    double p = args.size() == 2 && kind.empty() ? argScalar(args, 1, "norm") : 2;
    if (!kind.empty() && kind != "fro" && kind != "inf" && kind != "Inf") raise("norm: '" + kind + "' is not a norm.");
    if (kind == "inf" || kind == "Inf") p = INFINITY;
    // Empty input leaves here, before matrixNorm could take the maximum of nothing.
    if (a.isEmpty()) return {Value::scalar(0)};
    if (kind == "fro") return {Value::scalar(vectorNorm(a, 2))};
    if (a.isVector()) return {Value::scalar(vectorNorm(a, p))};
    // Vectors have already returned, so they may use other p, such as 3 or -Inf; matrices are held
    // to the three cases that matrixNorm tells apart.
    if (p != 1 && p != 2 && !(std::isinf(p) && p > 0)) raise("norm: a matrix norm must be 1, 2, Inf or 'fro'.");
    if (a.isComplex()) return {Value::scalar(matrixNorm(complexOf(a), p))};
    return {Value::scalar(matrixNorm(realOf(a), p))};
}

Results rank(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "rank");
    Eigen::MatrixXd m = matrixArgument(args, 0, "rank");
    if (m.size() == 0) return {Value::scalar(0)};
    // Without the options for U and V the decomposition computes singular values alone, which is
    // all that counting needs.
    Eigen::VectorXd sv = Eigen::JacobiSVD<Eigen::MatrixXd>(m).singularValues();
    // A tolerance from the caller replaces the default and is absolute, not scaled by the largest
    // singular value.
    double tol = args.size() == 2 ? argScalar(args, 1, "rank") : rankTolerance(m, sv);
    return {Value::scalar(static_cast<double>((sv.array() > tol).count()))};
}

Results trace(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "trace");
    Value a = argNumeric(args, 0, "trace");
    if (a.dims().count > 2 || a.rows() != a.cols()) raise("trace: the argument must be a square matrix.");
    double re = 0, im = 0;
    // In a square matrix of n rows, diagonal elements lie n + 1 apart in storage: for n = 3 they
    // are 0, 4 and 8.
    for (uint64_t k = 0; k < a.rows(); ++k) re += a.elementAsDouble(k * (a.rows() + 1)), im += a.imagAsDouble(k * (a.rows() + 1));
    // The result is complex only if the imaginary sum is nonzero, so a complex matrix whose
    // diagonal parts cancel gives a real trace.
    return {im != 0 ? Value::complexScalar(re, im) : Value::scalar(re)};
}

Results kron(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "kron");
    Eigen::MatrixXd a = realOf(realMatrixArgument(args, 0, "kron")), b = realOf(realMatrixArgument(args, 1, "kron"));
    // The element count is multiplied as doubles to avoid integer wrap, and checked before r is
    // allocated. Two modest inputs can ask for a huge result: two 1000x1000 matrices give 1e12
    // elements.
    requireArrayRoom(static_cast<double>(a.size()) * static_cast<double>(b.size()), 2 * sizeof(double), "kron");
    Eigen::MatrixXd r(a.rows() * b.rows(), a.cols() * b.cols());
    // Each element of a scales a whole copy of b. With 3x3 b, a(1, 0) fills rows 3 to 5 and
    // columns 0 to 2 of r.
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) r.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return {matrix(r)};
}

Results pinv(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "pinv");
    Eigen::MatrixXd m = matrixArgument(args, 0, "pinv");
    // The pseudo-inverse has the transposed shape, also when empty: 0x3 gives 3x0.
    if (m.size() == 0) return {matrix(Eigen::MatrixXd(m.cols(), m.rows()))};
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::VectorXd sv = svd.singularValues();
    double tol = args.size() == 2 ? argScalar(args, 1, "pinv") : rankTolerance(m, sv);
    // Singular values at or below the tolerance become 0 instead of a huge reciprocal, which would
    // let rounding noise dominate the result. With values 2 and 0 the inverted ones are 0.5 and 0.
    Eigen::VectorXd inverted = sv.unaryExpr([tol](double s) { return s > tol ? 1 / s : 0.0; });
    return {matrix(Eigen::MatrixXd(svd.matrixV() * inverted.asDiagonal() * svd.matrixU().transpose()))};
}

// Orthonormal bases: of the null space (columns of V past the rank) and
// of the range (columns of U up to it).
Results basis(Args &args, const char *fname, bool nullSpace)
{
    checkArgCount(args, 1, 1, fname);
    Eigen::MatrixXd m = matrixArgument(args, 0, fname);
    if (m.size() == 0) return {matrix(Eigen::MatrixXd(nullSpace ? m.cols() : m.rows(), nullSpace ? m.cols() : 0))};
    requireFullFactors(m, fname);
    // The null space needs the full V: for a 2x3 matrix the thin V has just two columns, while the
    // null vector is in the third. Eigen sorts singular values in decreasing order, so the first r
    // columns belong to those above the tolerance.
    auto svd = fullSvd(m);
    Eigen::VectorXd sv = svd.singularValues();
    Eigen::Index r = (sv.array() > rankTolerance(m, sv)).count();
    if (nullSpace) return {matrix(Eigen::MatrixXd(svd.matrixV().rightCols(m.cols() - r)))};
    return {matrix(Eigen::MatrixXd(svd.matrixU().leftCols(r)))};
}

// [L, U] = lu(A) with L permuted; [L, U, P] = lu(A) with P*A = L*U.
Results lu(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "lu");
    Eigen::MatrixXd m = matrixArgument(args, 0, "lu");
    if (m.rows() != m.cols()) raise("lu: only square matrices are supported.");
    Eigen::PartialPivLU<Eigen::MatrixXd> f(m);
    Eigen::Index n = m.rows();
    Eigen::MatrixXd L = Eigen::MatrixXd::Identity(n, n);
    // Eigen packs both factors into one matrix and leaves out L's diagonal of ones. L therefore
    // starts as the identity and takes only the part below the diagonal.
    L.triangularView<Eigen::StrictlyLower>() = f.matrixLU();
    Eigen::MatrixXd U = f.matrixLU().triangularView<Eigen::Upper>();
    Eigen::MatrixXd P = f.permutationP();
    // A single result is the packed matrix itself, with U on and above the diagonal and L's
    // multipliers below it.
    if (nargout <= 1) {
        Eigen::MatrixXd Y = f.matrixLU();
        return {matrix(Y)};
    }
    // Folding the permutation into L makes the product of the two results equal A without a P.
    if (nargout == 2) return {matrix(Eigen::MatrixXd(P.transpose() * L)), matrix(U)};
    return {matrix(L), matrix(U), matrix(P)};
}

// [Q, R] = qr(A), and the economy size with qr(A, 0); R alone with one result.
Results qr(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "qr");
    Eigen::MatrixXd m = matrixArgument(args, 0, "qr");
    bool economy = args.size() == 2;
    if (economy && !(args[1].isScalar() && args[1].scalarValue() == 0) && !(args[1].isChar() && args[1].text() == "econ"))
        raise("qr: the second argument must be 0 or 'econ'.");
    if (!economy) requireFullFactors(m, "qr");
    Eigen::HouseholderQR<Eigen::MatrixXd> f(m);
    // The number of columns of Q and rows of R. For a 5x2 matrix the full form gives Q 5x5 and R
    // 5x2, the economy form Q 5x2 and R 2x2.
    Eigen::Index k = economy ? std::min(m.rows(), m.cols()) : m.rows();
    // Eigen keeps Q as a sequence of reflections; applying it to the first k columns of the
    // identity forms just those columns.
    Eigen::MatrixXd Q = f.householderQ() * Eigen::MatrixXd::Identity(m.rows(), k);
    // Below the diagonal matrixQR stores the reflection vectors, so the triangular view is needed
    // to put zeros there.
    Eigen::MatrixXd R = Eigen::MatrixXd(f.matrixQR().triangularView<Eigen::Upper>()).topRows(k);
    if (nargout <= 1) return {matrix(R)};
    return {matrix(Q), matrix(R)};
}

// R = chol(A): upper triangular with R'*R = A; [R, p] reports failure in p.
Results chol(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 1, "chol");
    Eigen::MatrixXd m = matrixArgument(args, 0, "chol");
    if (m.rows() != m.cols()) raise("chol: the matrix must be square.");
    // The factorization reads one triangle only and would not notice a matrix that is not
    // symmetric. The comparison is relative, so differences of rounding size pass.
    if (!m.isApprox(m.transpose())) {
        // A caller that asks for p gets an empty R and 1 instead of an error; the failure of the
        // factorization below is reported the same way.
        if (nargout >= 2) return {Value(), Value::scalar(1)};
        raise("chol: the matrix must be symmetric positive definite.");
    }
    Eigen::LLT<Eigen::MatrixXd> f(m);
    if (f.info() != Eigen::Success) {
        if (nargout >= 2) return {Value(), Value::scalar(1)};
        raise("chol: the matrix must be symmetric positive definite.");
    }
    Eigen::MatrixXd R = f.matrixU();
    return askedResults({matrix(R), Value::scalar(0)}, nargout);
}

template <class M> Results svdOf(const M &m, bool economy, int nargout)
{
    if (nargout <= 1) return {column(Eigen::VectorXd(Eigen::JacobiSVD<M>(m).singularValues()))};
    auto options = economy ? Eigen::ComputeThinU | Eigen::ComputeThinV : Eigen::ComputeFullU | Eigen::ComputeFullV;
    Eigen::JacobiSVD<M> f(m, options);
    M U = f.matrixU(), V = f.matrixV();
    // S takes its shape from U and V so that U*S*V' fits together: a 5x2 matrix gives S 5x2 in
    // full and 2x2 in economy size. It stays real for complex input, as singular values are real.
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(U.cols(), V.cols());
    for (Eigen::Index k = 0; k < f.singularValues().size(); ++k) S(k, k) = f.singularValues()[k];
    return {matrix(U), matrix(S), matrix(V)};
}

// s = svd(A); [U, S, V] = svd(A) and the economy size with svd(A, 0);
// complex matrices have complex U and V.
Results svd(Context &, Args &args, int nargout)
{
    checkArgCount(args, 1, 2, "svd");
    bool economy = args.size() == 2;
    Value a = argNumeric(args, 0, "svd");
    // matrixArgument takes real matrices only, so the complex branch makes the same shape and
    // finiteness checks here, on both parts of each element.
    if (a.isComplex()) {
        if (a.dims().count > 2) raise("svd: the argument must be a 2-D matrix.");
        for (uint64_t j = 0; j < a.numel(); ++j)
            if (!std::isfinite(a.elementAsDouble(j)) || !std::isfinite(a.imagAsDouble(j)))
                raise("svd: the matrix must not hold Inf or NaN.");
        Eigen::MatrixXcd m = complexOf(a);
        // The temporary matrix only carries the row and column counts; its elements are not read.
        // With one result no U or V is formed, so the check is skipped.
        if (!economy && nargout > 1) requireFullFactors(Eigen::MatrixXd(m.rows(), m.cols()), "svd");
        return svdOf(m, economy, nargout);
    }
    Eigen::MatrixXd m = matrixArgument(args, 0, "svd");
    if (!economy && nargout > 1) requireFullFactors(m, "svd");
    return svdOf(m, economy, nargout);
}

}  // namespace

void registerFactorBuiltins()
{
    registerBuiltin("norm", norm);
    registerBuiltin("rank", rank);
    registerBuiltin("trace", trace);
    registerBuiltin("kron", kron);
    registerBuiltin("pinv", pinv);
    // null and orth share basis; the flag picks the columns of V past the rank or those of U up to
    // it.
    registerBuiltin("null", [](Context &, Args &a, int) { return basis(a, "null", true); });
    registerBuiltin("orth", [](Context &, Args &a, int) { return basis(a, "orth", false); });
    registerBuiltin("lu", lu);
    registerBuiltin("qr", qr);
    registerBuiltin("chol", chol);
    registerBuiltin("svd", svd);
}

}  // namespace lang
