// Numerical analysis on vectors: differences and integration, interpolation,
// polynomials (fitting, evaluation, roots, products) and linear filters.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"
#include "dim_layout.h"
#include "eigen_convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// One difference along dim: that dimension shrinks by one.
Value differenceAlong(const Value &v, int dim)
{
    // The input and the result have different lengths along dim, so the layout describes only the
    // input and the position in the result is computed by hand below.
    DimLayout l = layoutAlong(v, dim);
    Dims d = v.dims();
    // A dim beyond the stored count is first made part of the shape; otherwise the size written
    // next would not count.
    if (dim >= d.count) d.count = static_cast<uint8_t>(dim + 1);
    d.size[dim] = l.length ? l.length - 1 : 0;
    d.trim();
    Value r = Value::zeros(d);
    for (uint64_t n = 0; n < l.lines(); ++n)
        for (uint64_t k = 0; k + 1 < l.length; ++k) {
            uint64_t at = l.first(n) + k * l.stride;
            // The three terms are the place within a block, the step along dim and the blocks
            // before this one, which are shorter by one step than in the input. For a 2-by-3
            // matrix along its columns, with stride 2, n = 1 and k = 1 give 1 + 2 + 0 = 3, the
            // last of the four results.
            uint64_t out = n % l.stride + k * l.stride + n / l.stride * l.stride * (l.length - 1);
            r.re()[out] = v.elementAsDouble(at + l.stride) - v.elementAsDouble(at);
        }
    return r;
}

// diff(x), diff(x, n), diff(x, n, dim)
Results diff(Context &, Args &args, int)
{
    checkArgCount(args, 1, 3, "diff");
    Value v = argReal(args, 0, "diff");
    double order = 1;
    if (args.size() >= 2 && !args[1].isEmpty()) {
        order = argScalar(args, 1, "diff");
        if (order < 0 || order != std::floor(order)) raise("diff: the order must be a non-negative integer.");
    }
    // With no dimension given, a 0-by-0 input has no direction to shrink in and returns empty at
    // once.
    if (args.size() < 3 && v.dims().count == 2 && v.rows() == 0 && v.cols() == 0) return {Value()};
    int dim = dimArgument(args, 2, "diff", v);
    // The conversion comes before the loop so that order 0 also returns a double.
    Value r = convertClass(v, ClassId::Double);
    // Each pass shortens dim by one, and the loop stops once nothing is left: for three elements
    // and order 5 it ends after three passes with an empty result. A huge order therefore costs no
    // more than the length.
    for (double k = 0; k < order && r.dims()[dim] > 0; ++k) r = differenceAlong(r, dim);
    return {r};
}

// trapz(y), trapz(x, y), trapz(..., dim): the trapezoid rule.
Results trapz(Context &, Args &args, int)
{
    checkArgCount(args, 1, 3, "trapz");
    // Two arguments are ambiguous. A scalar after an array is read as the dimension, so trapz([1 2
    // 3], 2) integrates along dimension 2; in other cases the first argument is x, and trapz(2, [1
    // 2 3]) has the spacing 2.
    bool hasX = args.size() == 3 || (args.size() == 2 && !(args[1].isScalar() && !args[0].isScalar()));
    Value y = argReal(args, hasX ? 1 : 0, "trapz");
    int dim = dimArgument(args, hasX ? 2 : 1, "trapz", y);
    DimLayout l = layoutAlong(y, dim);
    std::vector<double> x(l.length);
    std::iota(x.begin(), x.end(), 1.0);
    if (hasX) {
        std::vector<double> given = argDoubles(args, 0, "trapz");
        if (given.size() == 1) {
            // A single number is the spacing between points. Only differences of x are used later,
            // so starting at 0 is as good as anywhere: spacing 2 with y = 1, 2, 3 gives 3 + 5 = 8.
            for (uint64_t k = 0; k < l.length; ++k) x[k] = static_cast<double>(k) * given[0];
        } else if (given.size() != l.length) {
            raise("trapz: x must have as many points as y along the dimension.");
        } else {
            x = given;
        }
    }
    Value r = Value::zeros(l.result);
    for (uint64_t n = 0; n < l.lines(); ++n) {
        double s = 0;
        // Writing k + 1 < length, not k < length - 1, keeps the unsigned length from wrapping at
        // 0. A line of no points or one has the integral 0.
        for (uint64_t k = 0; k + 1 < l.length; ++k) {
            uint64_t at = l.first(n) + k * l.stride;
            s += (x[k + 1] - x[k]) * (y.elementAsDouble(at) + y.elementAsDouble(at + l.stride)) / 2;
        }
        r.re()[n] = s;
    }
    return {r};
}

enum class Method { Linear, Nearest, Previous, Next, Spline, Pchip };

Method methodNamed(const std::string &name)
{
    if (name == "linear") return Method::Linear;
    if (name == "nearest") return Method::Nearest;
    if (name == "previous") return Method::Previous;
    if (name == "next") return Method::Next;
    if (name == "spline") return Method::Spline;
    if (name == "pchip" || name == "cubic") return Method::Pchip;
    raise("interp1: the method '" + name +
          "' is not supported; use 'linear', 'nearest', 'previous', 'next', 'spline' or 'pchip'.");
}

// These two methods need the slopes computed in advance by interp1, and they extrapolate by
// default; the others need neither.
bool isCubic(Method m) { return m == Method::Spline || m == Method::Pchip; }

// Solves a tridiagonal system (sub-, main and super-diagonal, right-hand
// side) in place; the answer is left in rhs.
void solveTridiagonal(std::vector<double> sub, std::vector<double> main, std::vector<double> super,
                      std::vector<double> &rhs)
{
    // Elimination runs downwards and substitution back up. sub[0] and the last element of super
    // are not read. There is no pivoting, so the main diagonal must not become zero on the way,
    // and rhs must hold at least one element.
    size_t n = rhs.size();
    for (size_t k = 1; k < n; ++k) {
        double w = sub[k] / main[k - 1];
        main[k] -= w * super[k - 1];
        rhs[k] -= w * rhs[k - 1];
    }
    rhs[n - 1] /= main[n - 1];
    // The decrement inside the condition lets an unsigned k run from n - 2 down to 0 and stop
    // without wrapping.
    for (size_t k = n - 1; k-- > 0;) rhs[k] = (rhs[k] - super[k] * rhs[k + 1]) / main[k];
}

// The slopes at the points of the cubic spline whose third derivative is
// continuous at the second and the last but one point ("not a knot"):
// three points give the parabola through them, two the straight line.
std::vector<double> splineSlopes(const std::vector<double> &x, const std::vector<double> &v)
{
    size_t n = x.size();
    // At least two points with increasing x are required, or h would be empty or hold a zero to
    // divide by; interp1 checks both before it calls.
    std::vector<double> h(n - 1), delta(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) h[k] = x[k + 1] - x[k], delta[k] = (v[k + 1] - v[k]) / h[k];
    if (n == 2) return {delta[0], delta[0]};
    // With three points both end conditions fall on the same inner point, and the system below
    // would be singular. The parabola is written out instead: for x = 0, 1, 2 and v = 0, 1, 4, c
    // is 1 and the slopes are 0, 2, 4.
    if (n == 3) {
        double c = (delta[1] - delta[0]) / (x[2] - x[0]);
        return {delta[0] - c * h[0], delta[0] + c * h[0], delta[1] + c * h[1]};
    }
    std::vector<double> sub(n, 0.0), main(n, 0.0), super(n, 0.0), d(n, 0.0);
    // The end condition involves three slopes; the next row has been used to remove the third,
    // which keeps the system tridiagonal. With unit spacing the row reads s0 + 2 s1 = (5 delta0 +
    // delta1) / 2.
    main[0] = h[1], super[0] = h[0] + h[1];
    d[0] = ((h[0] + 2 * super[0]) * h[1] * delta[0] + h[0] * h[0] * delta[1]) / super[0];
    // Each inner row makes the second derivative continuous at its point. With unit spacing it
    // reads s(k-1) + 4 s(k) + s(k+1) = 3 (v(k+1) - v(k-1)).
    for (size_t k = 1; k + 1 < n; ++k) {
        sub[k] = h[k], main[k] = 2 * (h[k - 1] + h[k]), super[k] = h[k - 1];
        d[k] = 3 * (h[k] * delta[k - 1] + h[k - 1] * delta[k]);
    }
    sub[n - 1] = h[n - 2] + h[n - 3], main[n - 1] = h[n - 3];
    d[n - 1] = (h[n - 2] * h[n - 2] * delta[n - 3] + (2 * sub[n - 1] + h[n - 2]) * h[n - 3] * delta[n - 2]) / sub[n - 1];
    solveTridiagonal(sub, main, super, d);
    return d;
}

// An end slope of the shape-preserving cubic: a three-point estimate kept
// from overshooting.
double pchipEnd(double h0, double h1, double del0, double del1)
{
    auto sign = [](double a) { return (a > 0) - (a < 0); };
    double d = ((2 * h0 + h1) * del0 - h0 * del1) / (h0 + h1);
    // A slope against the direction of the first interval would leave the range of the data, so it
    // becomes flat: with unit spacing, del0 = 1 and del1 = 5 estimate -1 and give 0.
    if (sign(d) != sign(del0)) return 0;
    // Where the data turn after the first interval, three times its slope is the limit: with unit
    // spacing, del0 = 1 and del1 = -5 estimate 4 and give 3.
    if (sign(del0) != sign(del1) && std::fabs(d) > std::fabs(3 * del0)) return 3 * del0;
    return d;
}

// The slopes of the piecewise cubic that keeps the data's monotonic runs:
// weighted harmonic means, zero at a local extreme.
std::vector<double> pchipSlopes(const std::vector<double> &x, const std::vector<double> &v)
{
    size_t n = x.size();
    std::vector<double> h(n - 1), delta(n - 1), d(n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k) h[k] = x[k + 1] - x[k], delta[k] = (v[k + 1] - v[k]) / h[k];
    if (n == 2) return {delta[0], delta[0]};
    for (size_t k = 1; k + 1 < n; ++k) {
        // The slope stays at the 0 it began with. Testing for zero separately is necessary, since
        // signbit alone would let a zero through to the divisions below.
        if (delta[k - 1] == 0 || delta[k] == 0 || std::signbit(delta[k - 1]) != std::signbit(delta[k])) continue;
        double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
        // The harmonic mean leans towards the flatter side: with unit spacing, slopes 1 and 3 give
        // 6 / (3 + 1) = 1.5, not 2. That restraint keeps the curve from overshooting.
        d[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
    }
    d[0] = pchipEnd(h[0], h[1], delta[0], delta[1]);
    // At the far end the arguments are mirrored: the interval nearest to the end comes first.
    d[n - 1] = pchipEnd(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    return d;
}

// The cubic of the interval [x(lo), x(lo+1)] with those end slopes, at q
// (which may lie beyond the interval at either end of the data).
double hermite(const std::vector<double> &x, const std::vector<double> &v, const std::vector<double> &d, size_t lo,
               double q)
{
    // t is 0 at lo and 1 at lo + 1, where the formula gives exactly v[lo] and v[lo + 1]. The
    // slopes are per unit of x, so they are multiplied by h to become slopes per unit of t.
    double h = x[lo + 1] - x[lo], t = (q - x[lo]) / h;
    double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * v[lo] + (t3 - 2 * t2 + t) * h * d[lo] + (-2 * t3 + 3 * t2) * v[lo + 1] +
           (t3 - t2) * h * d[lo + 1];
}

// x must be ascending with at least two points, and slopes must be filled for the cubic methods. A
// NaN query is answered first, because its comparisons are false and would let it slip past the
// range tests.
double interpolate(const std::vector<double> &x, const std::vector<double> &v, const std::vector<double> &slopes,
                   double q, Method m, bool extrapolate, double outside)
{
    size_t n = x.size();
    if (std::isnan(q)) return NAN;
    if (isCubic(m) && (extrapolate || (q >= x.front() && q <= x.back()))) {
        // upper_bound finds the first point beyond q. The clamp sends queries before the data to
        // the first interval, and those at or after the last point to the last one, whose cubic is
        // then continued.
        size_t hi = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
        return hermite(x, v, slopes, std::clamp<size_t>(hi, 1, n - 1) - 1, q);
    }
    // Linear extrapolation passes on to the code below, where t falls outside 0 to 1 and the end
    // line is prolonged. The stepwise methods have no slope to continue and repeat the end value
    // instead.
    if ((q < x.front() || q > x.back()) && !(extrapolate && m == Method::Linear && n >= 2)) {
        if (!extrapolate) return outside;
        return q < x.front() ? v.front() : v.back();
    }
    size_t hi = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    hi = std::clamp<size_t>(hi, 1, n - 1);
    size_t lo = hi - 1;
    // After upper_bound x[hi] lies beyond q, except when q is the last point and the clamp pulled
    // hi back. Then both ends become that point, and t is 0.
    if (q == x[hi]) lo = hi;
    double t = x[hi] == x[lo] ? 0 : (q - x[lo]) / (x[hi] - x[lo]);
    switch (m) {
    // A query halfway goes to the upper point: between 1 and 2, 1.5 takes the value at 2.
    case Method::Nearest: return t < 0.5 ? v[lo] : v[hi];
    case Method::Previous: return q >= x[hi] ? v[hi] : v[lo];
    case Method::Next: return q <= x[lo] ? v[lo] : v[hi];
    // The cubic methods have returned before the switch, so only linear gets this far; the other
    // labels complete the enumeration.
    case Method::Linear:
    case Method::Spline:
    case Method::Pchip: break;
    }
    return v[lo] + t * (v[hi] - v[lo]);
}

// interp1(x, v, xq [, method [, 'extrap' | value]]) and interp1(v, xq, ...).
Results interp1(Context &, Args &args, int)
{
    // The arguments before the first text tell the two forms apart: three mean that x is given,
    // two that it is not. A numeric value for outside can therefore only come after a method name.
    size_t numeric = 0;
    while (numeric < args.size() && !args[numeric].isChar()) ++numeric;
    if (numeric < 2 || numeric > 3) raise("interp1: give (x, v, xq) or (v, xq), then the method.");
    Method method = Method::Linear;
    bool extrapolate = false;
    double outside = NAN;
    if (numeric < args.size()) method = methodNamed(argText(args, numeric, "interp1"));
    // The cubics go on beyond the data unless a value for outside is given.
    extrapolate = isCubic(method);
    if (numeric + 1 < args.size()) {
        if (args[numeric + 1].isChar()) {
            if (args[numeric + 1].text() != "extrap") raise("interp1: the last argument must be 'extrap' or a value.");
            extrapolate = true;
        } else {
            outside = argScalar(args, numeric + 1, "interp1");
            // A fill value overrides the default of the cubics, so spline with the value 0 gives 0
            // beyond the data and not the continued curve.
            extrapolate = false;
        }
    }
    if (numeric + 2 < args.size()) raise("interp1: too many arguments.");
    bool hasX = numeric == 3;
    std::vector<double> v = argDoubles(args, hasX ? 1 : 0, "interp1");
    Value q = argReal(args, hasX ? 2 : 1, "interp1");
    std::vector<double> x(v.size());
    std::iota(x.begin(), x.end(), 1.0);
    if (hasX) x = argDoubles(args, 0, "interp1");
    if (x.size() != v.size()) raise("interp1: x and v must have the same length.");
    if (x.size() < 2) raise("interp1: at least two points are needed.");
    // Descending points are turned round together with their values, because the search needs
    // ascending order. This must come before the check below, which accepts only increasing x.
    if (x.front() > x.back()) {
        std::reverse(x.begin(), x.end());
        std::reverse(v.begin(), v.end());
    }
    // The negated comparison also catches NaN, which a test for x[k] <= x[k - 1] would let
    // through. The slope functions divide by these differences, so they run only after it.
    for (size_t k = 1; k < x.size(); ++k)
        if (!(x[k] > x[k - 1])) raise("interp1: the sample points must be distinct and monotonic.");
    std::vector<double> slopes;
    if (method == Method::Spline) slopes = splineSlopes(x, v);
    if (method == Method::Pchip) slopes = pchipSlopes(x, v);
    Value r = Value::zeros(q.dims());
    for (uint64_t k = 0; k < q.numel(); ++k)
        r.re()[k] = interpolate(x, v, slopes, q.elementAsDouble(k), method, extrapolate, outside);
    return {r};
}

// p = polyfit(x, y, n): least squares through the Vandermonde matrix.
Results polyfit(Context &ctx, Args &args, int)
{
    checkArgCount(args, 3, 3, "polyfit");
    std::vector<double> x = argDoubles(args, 0, "polyfit"), y = argDoubles(args, 1, "polyfit");
    double n = argScalar(args, 2, "polyfit");
    if (x.size() != y.size()) raise("polyfit: x and y must have the same length.");
    if (n < 0 || n != std::floor(n) || n > 1000) raise("polyfit: the degree must be a non-negative integer.");
    Eigen::Index terms = static_cast<Eigen::Index>(n) + 1;
    // The size is checked in doubles before the matrix is allocated, so the product of points and
    // terms cannot wrap as an integer would.
    requireArrayRoom(static_cast<double>(x.size()) * static_cast<double>(terms), sizeof(double), "polyfit");
    Eigen::MatrixXd V(x.size(), terms);
    Eigen::VectorXd Y(y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        Y[i] = y[i];
        double p = 1;
        // Columns are filled from the right, from power 0 upwards, so the highest power comes
        // first in the result as polyval expects. For x = 3 and degree 2 the row is 9, 3, 1.
        for (Eigen::Index j = terms; j-- > 0;) {
            V(i, j) = p;
            p *= x[i];
        }
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(V);
    // The rank falls short when there are fewer distinct points than coefficients, or when the
    // powers are nearly dependent. That is only a warning; a least-squares solution is still
    // returned.
    if (qr.rank() < terms) ctx.warn("polyfit: the polynomial is badly conditioned; add points or lower the degree.");
    Eigen::VectorXd c = qr.solve(Y);
    return {Value::row(std::vector<double>(c.data(), c.data() + c.size()))};
}

// polyval(p, x): Horner's rule, element by element, complex x allowed.
Results polyval(Context &, Args &args, int)
{
    checkArgCount(args, 2, 2, "polyval");
    std::vector<double> p = argDoubles(args, 0, "polyval");
    Value x = argNumeric(args, 1, "polyval");
    Value r = Value::zeros(x.dims(), ClassId::Double, x.isComplex());
    for (uint64_t k = 0; k < x.numel(); ++k) {
        std::complex<double> z(x.elementAsDouble(k), x.imagAsDouble(k)), acc = 0;
        // For p = [1 2 3] and x = 2 the accumulator runs through 1, 4 and 11. It starts at 0, so
        // an empty p gives 0 everywhere.
        for (double c : p) acc = acc * z + c;
        r.re()[k] = acc.real();
        if (x.isComplex()) r.im()[k] = acc.imag();
    }
    if (r.isComplex()) r.dropZeroImag();
    return {r};
}

// roots(p): the eigenvalues of the companion matrix; leading zeros are
// dropped and trailing ones are roots at zero.
Results roots(Context &, Args &args, int)
{
    checkArgCount(args, 1, 1, "roots");
    std::vector<double> p = argDoubles(args, 0, "roots");
    for (double c : p)
        if (!std::isfinite(c)) raise("roots: the coefficients must be finite.");
    // Leading zeros go first. The companion matrix divides by p[0], and an all-zero polynomial
    // must be used up here, before its zeros could be counted as roots.
    size_t lead = 0;
    while (lead < p.size() && p[lead] == 0) ++lead;
    p.erase(p.begin(), p.begin() + static_cast<long>(lead));
    size_t zeros = 0;
    while (!p.empty() && p.back() == 0) p.pop_back(), ++zeros;
    Eigen::Index n = p.empty() ? 0 : static_cast<Eigen::Index>(p.size()) - 1;
    // The zero roots take the tail of the vector and need no computation. For [0 1 -3 2 0], the
    // matrix is built from [1 -3 2] and gives the roots 1 and 2, and one zero follows them.
    Eigen::VectorXcd found(n + static_cast<Eigen::Index>(zeros));
    found.setZero();
    if (n > 0) {
        Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(n, n);
        for (Eigen::Index j = 0; j < n; ++j) companion(0, j) = -p[j + 1] / p[0];
        for (Eigen::Index i = 1; i < n; ++i) companion(i, i - 1) = 1;
        found.head(n) = Eigen::EigenSolver<Eigen::MatrixXd>(companion, false).eigenvalues();
    }
    if (found.size() == 0) return {Value::matrix(0, 1)};
    return {column(found)};
}

// A single element does not count as a column, which lets conv look to the other argument for the
// orientation.
bool isColumn(const Value &v) { return v.dims().count == 2 && v.cols() == 1 && v.rows() > 1; }

// conv(a, b [, 'full' | 'same' | 'valid']): the product of polynomials.
Results conv(Context &, Args &args, int)
{
    checkArgCount(args, 2, 3, "conv");
    std::vector<double> a = argDoubles(args, 0, "conv"), b = argDoubles(args, 1, "conv");
    if (!args[0].isVector() && !args[0].isEmpty()) raise("conv: the arguments must be vectors.");
    if (!args[1].isVector() && !args[1].isEmpty()) raise("conv: the arguments must be vectors.");
    std::string shape = args.size() == 3 ? argText(args, 2, "conv") : "full";
    if (shape != "full" && shape != "same" && shape != "valid") raise("conv: the shape must be 'full', 'same' or 'valid'.");
    // An empty factor is singled out because 0 + 0 - 1 would wrap to an enormous unsigned size.
    std::vector<double> full(a.empty() || b.empty() ? 0 : a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) full[i + j] += a[i] * b[j];
    std::vector<double> out = full;
    if (shape == "same") {
        // The middle part has the length of a. For 5 and 3 elements the full product has 7, and
        // elements 1 to 5 counted from 0 are kept. The limits with min protect the case where a
        // factor is empty and full has no elements.
        size_t start = b.size() / 2;
        out.assign(full.begin() + static_cast<long>(std::min(start, full.size())),
                   full.begin() + static_cast<long>(std::min(start + a.size(), full.size())));
    } else if (shape == "valid") {
        out.clear();
        // Only positions where b lies wholly inside a are kept: 5 and 3 elements give the indices
        // 2 to 4. A longer b gives nothing, and with an empty b the start wraps to the largest
        // size, so the loop does not run.
        for (size_t k = b.size() - 1; b.size() <= a.size() && k < a.size(); ++k) out.push_back(full[k]);
    }
    Value r = Value::row(out);
    bool column = isColumn(args[0]) || (args[0].isScalar() && isColumn(args[1]));
    if (column) r.reshape(Dims(out.size(), 1));
    return {r};
}

// filter(b, a, x [, zi [, dim]]): the direct form II transposed, a(1)
// scaling everything.
Results filter(Context &, Args &args, int nargout)
{
    checkArgCount(args, 3, 5, "filter");
    std::vector<double> b = argDoubles(args, 0, "filter"), a = argDoubles(args, 1, "filter");
    Value x = argReal(args, 2, "filter");
    if (a.empty() || b.empty()) raise("filter: the coefficients must not be empty.");
    if (a[0] == 0) raise("filter: the first denominator coefficient must not be zero.");
    size_t order = std::max(a.size(), b.size());
    a.resize(order, 0.0);
    b.resize(order, 0.0);
    // The divisor is saved first because the loop changes a[0] to 1 in its first step; dividing by
    // a[0] itself would leave the other coefficients unscaled.
    double scale = a[0];
    for (size_t k = 0; k < order; ++k) a[k] /= scale, b[k] /= scale;
    int dim = dimArgument(args, 4, "filter", x);
    DimLayout l = layoutAlong(x, dim);
    std::vector<double> zi;
    if (args.size() >= 4 && !args[3].isEmpty()) zi = argDoubles(args, 3, "filter");
    // Each signal has order - 1 delays, stored one signal after the other. For order 1 there is no
    // memory, and a non-empty zi is refused.
    if (!zi.empty() && zi.size() != (order - 1) * l.lines())
        raise("filter: the initial conditions need " + std::to_string(order - 1) + " values per signal.");
    Value y = Value::zeros(x.dims());
    Value zf = Value::zeros(Dims(order - 1, l.lines()));
    std::vector<double> z(order, 0.0);
    for (uint64_t n = 0; n < l.lines(); ++n) {
        // The delays are cleared for each line, so one signal does not leak into the next.
        std::fill(z.begin(), z.end(), 0.0);
        for (size_t k = 0; !zi.empty() && k + 1 < order; ++k) z[k] = zi[n * (order - 1) + k];
        for (uint64_t k = 0; k < l.length; ++k) {
            uint64_t at = l.first(n) + k * l.stride;
            double in = x.elementAsDouble(at), out = b[0] * in + z[0];
            // j must go upwards: z[j - 1] is built from the old z[j], which the next step
            // overwrites. With b = 1, a = [1 -0.5] and the input 1, 0, 0, the delay holds 0.5,
            // then 0.25, and the output is 1, 0.5, 0.25.
            for (size_t j = 1; j < order; ++j) z[j - 1] = b[j] * in + (j < order - 1 ? z[j] : 0) - a[j] * out;
            y.re()[at] = out;
        }
        // The final delays are laid out as zi is read, so a long signal can be filtered in pieces
        // by passing the second output of one call to the next.
        for (size_t k = 0; k + 1 < order; ++k) zf.re()[n * (order - 1) + k] = z[k];
    }
    if (nargout >= 2) return {y, zf};
    return {y};
}

}  // namespace

void registerNumericalBuiltins()
{
    registerBuiltin("diff", diff);
    registerBuiltin("trapz", trapz);
    registerBuiltin("interp1", interp1);
    registerBuiltin("polyfit", polyfit);
    registerBuiltin("polyval", polyval);
    registerBuiltin("roots", roots);
    registerBuiltin("conv", conv);
    registerBuiltin("filter", filter);
}

}  // namespace lang
