// Integrating the user's function: a definite integral by adaptive
// Gauss-Kronrod quadrature (integral), and ordinary differential equations
// by the Dormand-Prince pair with an adaptive step (ode45).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <queue>

#include "builtin_families.h"
#include "builtins.h"
#include "solver_calls.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;
using Complex = std::complex<double>;

constexpr double kEps = 2.220446049250313e-16;

// The 15 Kronrod nodes on [-1, 1] (the odd ones are the 7 Gauss nodes)
// and both sets of weights.
constexpr double kNodes[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                              0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                              0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                              0.207784955007898467600689403773245, 0.0};
// Each weight goes with the node of the same index. The nodes are listed for one half only, from
// the outside in, so the first seven weights count twice and the centre once, which adds up to 2,
// the length of [-1, 1].
constexpr double kKronrod[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
// Entry i belongs to kNodes[2 * i + 1], the last one to the centre.
constexpr double kGauss[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                              0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// The integrand in the variable integrated over: x of t and dx/dt map a
// finite t interval onto infinite limits, and onto finite ones by a cubic
// whose slope vanishes at the ends, which tames singularities there.
class Integrand {
public:
    // Keeps references to the context and the function, so both must outlive the object. The
    // limits must come in ascending order: an infinite a is taken as minus infinity and an
    // infinite b as plus infinity.
    Integrand(Context &ctx, const Value &f, double a, double b, bool arrayValued)
        : ctx_(ctx), f_(f), a_(a), b_(b), arrayValued_(arrayValued)
    {
    }

    // The t interval that stands for [a, b].
    std::pair<double, double> span() const
    {
        if (std::isinf(a_) && std::isinf(b_)) return {-1, 1};
        // With one infinite limit, t = 0 stands for the finite limit and t = 1 for the infinite
        // one, whichever side that is.
        if (std::isinf(a_) || std::isinf(b_)) return {0, 1};
        return {-1, 1};
    }

    // f at each of the points t, times dx/dt: one vector of values per point.
    std::vector<std::vector<Complex>> at(const std::vector<double> &t)
    {
        // Both ways of calling f give the same layout, one inner vector per point, so kronrod need
        // not know which was used. An array-valued function is called once per point; otherwise a
        // single call gets all the points, and its answer becomes vectors of one element.
        std::vector<double> x(t.size()), scale(t.size());
        for (size_t k = 0; k < t.size(); ++k) mapPoint(t[k], x[k], scale[k]);
        std::vector<std::vector<Complex>> out(t.size());
        if (arrayValued_) {
            for (size_t k = 0; k < t.size(); ++k) out[k] = valuesOf(callForOne(ctx_, f_, {Value::scalar(x[k])}, "integral"), scale[k]);
            return out;
        }
        Value points = Value::row(x);
        Value y = callForOne(ctx_, f_, {points}, "integral");
        // Only the count has to agree, so a function that answers a row with a column is accepted.
        // A function that ignores its argument and returns a constant is caught here, as it gives
        // one value for many points.
        if (!(y.isNumeric() || y.isLogical()) || y.numel() != x.size())
            raise("integral: the function must give one value per point of its vector argument (" +
                  std::to_string(x.size()) + " points gave a " + y.dims().text() + " " + y.className() +
                  " value); write it with element-wise operators (.* ./ .^) or use 'ArrayValued', true.");
        for (size_t k = 0; k < t.size(); ++k) out[k] = {Complex(y.elementAsDouble(k), y.imagAsDouble(k)) * scale[k]};
        return out;
    }

    // The shape of an array-valued result, from its first evaluation.
    Dims shape = Dims(1, 1);

private:
    Context &ctx_;
    const Value &f_;
    double a_, b_;
    bool arrayValued_;
    // Set by the first array-valued evaluation. In the other mode it stays false and shape remains
    // 1-by-1, the right shape for a scalar integral.
    bool shapeKnown_ = false;

    // Gives x and its derivative for one t. For limits 0 and 4, t = -1, 0, 1 give x = 0, 2, 4 with
    // scale 0, 3, 0. The infinite maps would divide by zero at their infinite ends, but the
    // Kronrod rule has no node at the ends of a piece.
    void mapPoint(double t, double &x, double &scale) const
    {
        if (std::isinf(a_) && std::isinf(b_)) {
            x = t / (1 - t * t), scale = (1 + t * t) / ((1 - t * t) * (1 - t * t));
        } else if (std::isinf(b_)) {
            x = a_ + t / (1 - t), scale = 1 / ((1 - t) * (1 - t));
        } else if (std::isinf(a_)) {
            // Here x runs down from b as t grows, yet scale is kept positive, so the integral over
            // t from 0 to 1 has the sign of the one from minus infinity up to b.
            x = b_ - t / (1 - t), scale = 1 / ((1 - t) * (1 - t));
        } else {
            x = (b_ - a_) / 4 * t * (3 - t * t) + (a_ + b_) / 2, scale = 3 * (b_ - a_) / 4 * (1 - t * t);
        }
    }

    std::vector<Complex> valuesOf(const Value &y, double scale)
    {
        if (!(y.isNumeric() || y.isLogical())) raise(std::string("integral: the function must give numbers, not ") + y.className() + ".");
        // The first value fixes the shape, and a later one that differs is refused, because values
        // are added element by element across points and pieces.
        if (!shapeKnown_) shape = y.dims(), shapeKnown_ = true;
        if (!(y.dims() == shape))
            raise("integral: the function gave a " + y.dims().text() + " value after a " + shape.text() + " one.");
        std::vector<Complex> v(y.numel());
        for (uint64_t k = 0; k < y.numel(); ++k) v[k] = Complex(y.elementAsDouble(k), y.imagAsDouble(k)) * scale;
        return v;
    }
};

// One interval of t with its estimate. Comparing by error puts the piece with the largest error on
// top of the priority queue, the next one to be split.
struct Piece {
    double lo, hi;
    std::vector<Complex> value;
    double error;
    bool operator<(const Piece &o) const { return error < o.error; }
};

// The largest magnitude among the elements, or 0 for an empty vector. An array-valued integral is
// judged by this one number, so its worst element decides.
double largest(const std::vector<Complex> &v)
{
    double m = 0;
    for (const Complex &z : v) m = std::max(m, std::abs(z));
    return m;
}

// The 15-point Kronrod estimate over [lo, hi], and its difference from
// the 7-point Gauss one as the error.
Piece kronrod(Integrand &f, double lo, double hi)
{
    double mid = (lo + hi) / 2, half = (hi - lo) / 2;
    std::vector<double> t;
    // The points go in ascending order, with the centre at index 7, so the mirror image of point k
    // is point 14 - k. The sums below depend on that layout.
    for (int k = 0; k < 7; ++k) t.push_back(mid - half * kNodes[k]);
    t.push_back(mid);
    for (int k = 6; k >= 0; --k) t.push_back(mid + half * kNodes[k]);
    std::vector<std::vector<Complex>> y = f.at(t);
    size_t m = y[0].size();
    std::vector<Complex> kr(m), gauss(m);
    for (size_t j = 0; j < m; ++j) {
        kr[j] = y[7][j] * kKronrod[7];
        gauss[j] = y[7][j] * kGauss[3];
        for (int k = 0; k < 7; ++k) {
            // Mirrored nodes share a weight, so their values are added first. Odd k are the nodes
            // both rules use: 1, 3 and 5 take Gauss weights 0, 1 and 2. The error estimate thus
            // costs no further calls of the function.
            Complex pair = y[static_cast<size_t>(k)][j] + y[static_cast<size_t>(14 - k)][j];
            kr[j] += pair * kKronrod[k];
            if (k % 2) gauss[j] += pair * kGauss[k / 2];
        }
    }
    std::vector<Complex> diff(m);
    // The weights are meant for an interval of length 2, and half scales them to this one. The
    // Kronrod sum has to be scaled before the difference is taken from it.
    for (size_t j = 0; j < m; ++j) kr[j] *= half, diff[j] = kr[j] - gauss[j] * half;
    return {lo, hi, kr, largest(diff)};
}

// Two digits are all an error estimate is worth.
std::string errorText(double error)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1e", error);
    return buf;
}

// Gives a complex array only when some imaginary part is nonzero, so a complex integrand whose
// imaginary parts cancel exactly yields a real result.
Value resultValue(const std::vector<Complex> &v, const Dims &shape)
{
    bool complex = false;
    for (const Complex &z : v) complex = complex || z.imag() != 0;
    Value r = Value::zeros(shape, ClassId::Double, complex);
    for (size_t k = 0; k < v.size(); ++k) {
        r.re()[k] = v[k].real();
        if (complex) r.im()[k] = v[k].imag();
    }
    return r;
}

// integral(f, a, b, 'AbsTol', t, 'RelTol', t, 'ArrayValued', tf): the
// piece with the largest error is halved until the sum of the errors is
// within tolerance; limits may be infinite.
Results integral(Context &ctx, Args &args, int)
{
    if (args.size() < 3) raise("integral: give a function handle and the limits a and b.");
    Value f = handleArgument(args, 0, "integral");
    double a = argScalar(args, 1, "integral"), b = argScalar(args, 2, "integral");
    double absTol = 1e-10, relTol = 1e-6;
    bool arrayValued = false;
    // An even number of trailing arguments ensures that reading k + 1 in the loop stays within the
    // list.
    if ((args.size() - 3) % 2) raise("integral: options come as pairs of a name and a value.");
    for (size_t k = 3; k < args.size(); k += 2) {
        std::string name = argText(args, k, "integral");
        if (name == "AbsTol") absTol = argScalar(args, k + 1, "integral");
        else if (name == "RelTol") relTol = argScalar(args, k + 1, "integral");
        else if (name == "ArrayValued") arrayValued = argScalar(args, k + 1, "integral") != 0;
        else raise("integral: unknown option '" + name + "'; use 'AbsTol', 'RelTol' or 'ArrayValued'.");
    }
    if (std::isnan(a) || std::isnan(b)) raise("integral: the limits must not be NaN.");
    double sign = 1;
    // Swapped before the Integrand is built, which needs ascending limits; the sign is applied to
    // the total at the end. The integral from 3 to 1 is thus computed from 1 to 3 and negated.
    if (a > b) std::swap(a, b), sign = -1;
    Integrand g(ctx, f, a, b, arrayValued);
    // Equal limits give 0 without a call of the function.
    if (a == b && !arrayValued) return {Value::scalar(0)};
    if (a == b) {
        // An array-valued function is still called once, only to learn the shape of the zeros to
        // return. With a = b the map sends any finite t to x = a.
        std::vector<std::vector<Complex>> y = g.at({a});
        return {resultValue(std::vector<Complex>(y[0].size()), g.shape)};
    }
    auto [lo, hi] = g.span();
    const int kMostPieces = 650;
    std::priority_queue<Piece> pieces;
    std::vector<Complex> total;
    double error = 0;
    // The sums go along with the pieces: what a piece split adds, less
    // what it held.
    auto add = [&](Piece p, double weight) {
        if (total.empty()) {
            total.assign(p.value.size(), 0.0);
            requireArrayRoom(static_cast<double>(total.size()) * 2 * kMostPieces, sizeof(Complex), "integral");
        }
        for (size_t j = 0; j < total.size(); ++j) total[j] += weight * p.value[j];
        error += weight * p.error;
        // Comes last, because the move empties p.
        if (weight > 0) pieces.push(std::move(p));
    };
    // Ten equal pieces at the start make it less likely that a narrow peak falls between the
    // nodes. The last piece ends at hi itself rather than at a rounded sum.
    for (int k = 0; k < 10; ++k) add(kronrod(g, lo + (hi - lo) * k / 10, k == 9 ? hi : lo + (hi - lo) * (k + 1) / 10), 1);
    for (;;) {
        bool finite = std::isfinite(error) && std::isfinite(largest(total));
        // The looser of the two tolerances counts. With the defaults, a total near 100 is accepted
        // at an error of 1e-4, while a total near 0 has to meet 1e-10.
        if (finite && error <= std::max(absTol, relTol * largest(total))) break;
        Piece worst = pieces.top();
        double mid = (worst.lo + worst.hi) / 2;
        // Splitting stops when the sums are no longer finite, when the pieces have reached their
        // limit (ten at first and one more per split, so after 640 splits), or when the piece is
        // so narrow that its middle rounds onto an end. The total so far is returned all the same,
        // with a warning.
        if (!finite || static_cast<int>(pieces.size()) >= kMostPieces || mid <= worst.lo || mid >= worst.hi) {
            ctx.warn(finite ? "integral: the error bound was not reached; the result may be inaccurate (error about " +
                                  errorText(error) + ")."
                            : "integral: Inf or NaN met; the integral may not exist.");
            break;
        }
        // worst is a copy, so it stays valid after the pop. Its share leaves the sums before its
        // halves are added, which keeps the interval covered exactly once.
        pieces.pop();
        add(worst, -1);
        add(kronrod(g, worst.lo, mid), 1);
        add(kronrod(g, mid, worst.hi), 1);
    }
    for (Complex &z : total) z *= sign;
    return {resultValue(total, g.shape)};
}

// The Dormand-Prince 5(4) tableau, its error weights (fifth minus fourth
// order) and the weights of its continuous extension.
constexpr double kC[7] = {0, 1.0 / 5, 3.0 / 10, 4.0 / 5, 8.0 / 9, 1, 1};
// Row s holds the weights of the slopes before stage s, so each stage needs only what is already
// known. A row adds up to the entry of kC: 3/40 + 9/40 = 3/10. The last row is also the
// fifth-order solution itself, which ode45 uses to save a call.
constexpr double kA[7][6] = {{0},
                             {1.0 / 5},
                             {3.0 / 40, 9.0 / 40},
                             {44.0 / 45, -56.0 / 15, 32.0 / 9},
                             {19372.0 / 6561, -25360.0 / 2187, 64448.0 / 6561, -212.0 / 729},
                             {9017.0 / 3168, -355.0 / 33, 46732.0 / 5247, 49.0 / 176, -5103.0 / 18656},
                             {35.0 / 384, 0, 500.0 / 1113, 125.0 / 192, -2187.0 / 6784, 11.0 / 84}};
// The weights add up to zero, so a constant slope shows no error apart from rounding.
constexpr double kE[7] = {71.0 / 57600, 0, -71.0 / 16695, 71.0 / 1920, -17253.0 / 339200, 22.0 / 525, -1.0 / 40};
constexpr double kD[7] = {-12715105075.0 / 11282082432.0, 0, 87487479700.0 / 32700410799.0,
                          -10690763975.0 / 1880347072.0, 701980252875.0 / 199316789632.0,
                          -1453857185.0 / 822651844.0, 69997945.0 / 29380423.0};

using State = std::vector<double>;

// Turns the user's function into one on plain vectors. It holds references to the context and the
// function, which must outlive it.
class OdeSystem {
public:
    OdeSystem(Context &ctx, const Value &f, size_t n) : ctx_(ctx), f_(f), n_(n) {}

    // The function gets a scalar time and an n-by-1 column. Its answer may be a row or a column as
    // long as it has n real elements; anything else is refused, since the solver indexes all n of
    // them.
    State slope(double t, const State &y)
    {
        Value column = Value::zeros(Dims(n_, 1));
        std::copy(y.begin(), y.end(), column.re());
        Value d = callForOne(ctx_, f_, {Value::scalar(t), column}, "ode45");
        if (!(d.isNumeric() || d.isLogical()) || d.numel() != n_ || d.isComplex())
            raise("ode45: the function must give a real vector of " + std::to_string(n_) + (n_ == 1 ? " element" : " elements") + ", not a " +
                  d.dims().text() + " " + (d.isComplex() ? "complex " : "") + d.className() + " value.");
        State r(n_);
        for (size_t k = 0; k < n_; ++k) r[k] = d.elementAsDouble(k);
        return r;
    }

private:
    Context &ctx_;
    const Value &f_;
    size_t n_;
};

// One step taken: where it starts and ends, the seven slopes and the
// continuous extension between its ends.
struct Step {
    // h carries the direction of time, so it is negative when integrating backwards.
    double t0, h;
    State y0, y1;
    std::vector<State> k;

    // A polynomial of degree four in s, the fraction of the step covered, using slopes already
    // computed and no new calls. At s = 0 it gives y0, and at s = 1 the factor s1 is zero and y0 +
    // diff = y1 remains, so neighbouring steps join without a gap. All seven slopes must be filled
    // in first.
    State at(double t) const
    {
        double s = (t - t0) / h, s1 = 1 - s;
        State y(y0.size());
        for (size_t i = 0; i < y.size(); ++i) {
            double diff = y1[i] - y0[i], bspl = h * k[0][i] - diff, last = 0;
            for (int j = 0; j < 7; ++j) last += kD[j] * k[static_cast<size_t>(j)][i];
            y[i] = y0[i] + s * (diff + s1 * (bspl + s * (diff - h * k[6][i] - bspl + s1 * h * last)));
        }
        return y;
    }
};

struct OdeOptions {
    double relTol = 1e-3;
    std::vector<double> absTol;
    // maxStep has no default of its own, because it depends on the time span; odeOptions sets it.
    double maxStep, initialStep = 0;
    int refine = 4;
};

// Reads the options from the fourth argument, using defaults for those not given. span is the
// positive length of the time interval, a tenth of which is the default largest step. Afterwards
// absTol has one entry per equation, a scalar being repeated.
OdeOptions odeOptions(const Args &args, size_t n, double span)
{
    OdeOptions o;
    o.relTol = optionNumber(args, 3, "RelTol", 1e-3, "ode45");
    o.absTol.assign(n, 1e-6);
    if (const Value *abs = optionField(args, 3, "AbsTol", "ode45")) {
        // argDoubles reads from an argument list, so the field is wrapped in a list of one.
        Args holder{*abs};
        std::vector<double> given = argDoubles(holder, 0, "ode45");
        if (given.size() != 1 && given.size() != n) raise("ode45: AbsTol must be a scalar or have one value per equation.");
        for (size_t k = 0; k < n; ++k) o.absTol[k] = given[given.size() == 1 ? 0 : k];
    }
    o.maxStep = optionNumber(args, 3, "MaxStep", span / 10, "ode45");
    o.initialStep = optionNumber(args, 3, "InitialStep", 0, "ode45");
    double refine = optionNumber(args, 3, "Refine", 4, "ode45");
    // The tests are written as !(x > 0) so that NaN, for which every comparison is false, is
    // refused too. The upper limit on Refine keeps its cast to int in range; a fraction is cut, so
    // 4.9 acts as 4.
    if (!(o.relTol > 0) || !(o.maxStep > 0) || o.initialStep < 0 || !(refine >= 1) || refine > 1000)
        raise("ode45: RelTol, AbsTol and MaxStep must be positive and Refine at least 1.");
    for (double a : o.absTol)
        if (!(a > 0)) raise("ode45: RelTol, AbsTol and MaxStep must be positive and Refine at least 1.");
    o.refine = static_cast<int>(refine);
    return o;
}

// The largest element of v measured against its own tolerance at y, so 1 means just at the
// tolerance. With the defaults, 0.002 beside y = 1 gives 0.002 / 0.001001, about 2. The divisor
// cannot be zero, as odeOptions demands positive tolerances.
double scaledNorm(const State &v, const State &y, const OdeOptions &o)
{
    double m = 0;
    for (size_t i = 0; i < v.size(); ++i) m = std::max(m, std::fabs(v[i]) / (o.absTol[i] + o.relTol * std::fabs(y[i])));
    return m;
}

// The first step from the sizes of y and its slope (and of the second
// derivative that one Euler step shows).
double firstStep(OdeSystem &sys, double t0, const State &y0, const State &f0, const OdeOptions &o)
{
    // A step given by the user needs no trial call and is only held to the largest step. The
    // result is a positive length; ode45 applies the direction.
    if (o.initialStep > 0) return std::min(o.initialStep, o.maxStep);
    double d0 = scaledNorm(y0, y0, o), d1 = scaledNorm(f0, y0, o);
    // The trial step would change y by about a hundredth of its size. When y or its slope is
    // nearly zero, that ratio means little and a tiny fixed step is used.
    double h0 = d0 < 1e-5 || d1 < 1e-5 ? 1e-6 : 0.01 * d0 / d1;
    h0 = std::min(h0, o.maxStep);
    State y1(y0.size());
    for (size_t i = 0; i < y0.size(); ++i) y1[i] = y0[i] + h0 * f0[i];
    State f1 = sys.slope(t0 + h0, y1);
    for (size_t i = 0; i < y0.size(); ++i) f1[i] -= f0[i];
    // The change of the slope over the trial step, divided by its length, approximates the second
    // derivative.
    double d2 = scaledNorm(f1, y0, o) / h0;
    // Solves h^5 * max(d1, d2) = 0.01, matching a fifth-order method: a maximum of 10 gives
    // 0.001^0.2, about 0.25. When both are practically zero the division is avoided. The limit of
    // 100 * h0 below keeps the result near the trial step.
    double h1 = std::max(d1, d2) <= 1e-15 ? std::max(1e-6, h0 * 1e-3) : std::pow(0.01 / std::max(d1, d2), 0.2);
    return std::min({100 * h0, h1, o.maxStep});
}

// [t, y] = ode45(f, tspan, y0, options): y' = f(t, y) from tspan(1) to
// tspan(end).  Two times give every step (with Refine - 1 points between
// steps); more give y at exactly those times.  One result gives a struct
// of the steps (x, y).
Results ode45(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 3, 4, "ode45");
    Value f = handleArgument(args, 0, "ode45");
    std::vector<double> tspan = argDoubles(args, 1, "ode45");
    State y = argDoubles(args, 2, "ode45");
    if (tspan.size() < 2) raise("ode45: the time span must have at least two times, [t0 tfinal].");
    if (y.empty()) raise("ode45: the initial values must not be empty.");
    // Later tests multiply by this sign, so one loop serves both directions. Equal end times give
    // -1 here and are refused by the check that follows, whose differences must be positive.
    double direction = tspan.back() > tspan.front() ? 1 : -1;
    for (size_t k = 1; k < tspan.size(); ++k)
        if (!std::isfinite(tspan[k]) || !std::isfinite(tspan[0]) || !((tspan[k] - tspan[k - 1]) * direction > 0))
            raise("ode45: the times must be finite and strictly increasing or decreasing.");
    for (double v : y)
        if (!std::isfinite(v)) raise("ode45: the initial values must be finite.");
    size_t n = y.size();
    double t = tspan[0], tEnd = tspan.back();
    OdeOptions o = odeOptions(args, n, std::fabs(tEnd - t));
    OdeSystem sys(ctx, f, n);
    bool everyStep = tspan.size() == 2;
    // The start is always the first output, so nextOut begins at the second requested time.
    std::vector<double> outT{t};
    std::vector<State> outY{y};
    State k1 = sys.slope(t, y);
    double h = firstStep(sys, t, y, k1, o);
    size_t nextOut = 1;
    while ((tEnd - t) * direction > 0) {
        // 16 spacings of doubles at t: never zero, even at t = 0.
        double hMin = 16 * (std::nextafter(std::fabs(t), INFINITY) - std::fabs(t));
        // h is a positive length throughout; the sign enters with step.h.
        h = std::min(std::max(h, hMin), o.maxStep);
        // A remainder of up to 1.1 steps is taken in one go, so that no sliver is left for a
        // further step: with h = 1 and 1.05 to go, the step becomes 1.05. A step that would pass
        // the end is shortened.
        if (1.1 * h >= std::fabs(tEnd - t)) h = std::fabs(tEnd - t);
        Step step{t, h * direction, y, y, std::vector<State>(7)};
        // The first slope is known from the start or from the step before, so an attempt costs six
        // calls.
        step.k[0] = k1;
        for (int s = 1; s < 7; ++s) {
            State ys = y;
            for (int j = 0; j < s; ++j)
                for (size_t i = 0; i < n; ++i) ys[i] += step.h * kA[s][j] * step.k[static_cast<size_t>(j)][i];
            // The state built for the seventh stage is the new solution, and the slope taken there
            // serves the error estimate, the interpolation and the start of the next step.
            if (s == 6) step.y1 = ys;
            step.k[static_cast<size_t>(s)] = sys.slope(s == 6 ? t + step.h : t + kC[s] * step.h, ys);
        }
        State e(n);
        for (size_t i = 0; i < n; ++i) {
            for (int j = 0; j < 7; ++j) e[i] += step.h * kE[j] * step.k[static_cast<size_t>(j)][i];
            // The divisor equals the largest of absTol, relTol * |y| and relTol * |y1|, so an
            // error of 1 is just acceptable. With the defaults, absTol takes over where both
            // values are below 0.001.
            e[i] /= std::max({o.absTol[i] / o.relTol, std::fabs(y[i]), std::fabs(step.y1[i])}) * o.relTol;
        }
        double err = 0;
        for (double v : e)
            if (!(std::fabs(v) <= err)) err = std::fabs(v);  // NaN too
        if (!std::isfinite(err) || err > 1) {
            // A rejected step that cannot shrink any further ends the integration; the points
            // found so far are still returned.
            if (h <= hMin) {
                ctx.warn("ode45: failure at t = " + numberText(t) +
                         ": the step fell below the smallest the time allows; the solution may be singular there.");
                break;
            }
            // Tries again from the same t, y and first slope with a shorter step. An error of 32
            // gives 0.8 * 32^-0.2 = 0.4 of the old length; the step shrinks at most to a tenth in
            // one go unless hMin holds it higher.
            h = std::max(hMin, h * std::max(0.1, std::isfinite(err) ? 0.8 * std::pow(err, -0.2) : 0.1));
            continue;
        }
        double tNew = t + step.h;
        if (everyStep) {
            // With Refine 4 these are the points at 1/4, 2/4 and 3/4 of the step, and the end
            // follows as the fourth. They cost no calls of the function.
            for (int r = 1; r < o.refine; ++r) {
                double tr = t + step.h * r / o.refine;
                outT.push_back(tr);
                outY.push_back(step.at(tr));
            }
            outT.push_back(tNew);
            outY.push_back(step.y1);
        } else {
            // One step may cover several requested times or none. The steps are not shortened to
            // meet them, so asking for more times does not change the solution; values inside a
            // step are interpolated.
            for (; nextOut < tspan.size() && (tNew - tspan[nextOut]) * direction >= 0; ++nextOut) {
                outT.push_back(tspan[nextOut]);
                outY.push_back(tspan[nextOut] == tNew ? step.y1 : step.at(tspan[nextOut]));
            }
        }
        t = tNew;
        y = step.y1;
        // The last slope was taken at the new time and state, so it is the first slope of the next
        // step.
        k1 = step.k[6];
        // Lets the step grow up to five times after a small error and shrink a little when the
        // error was close to 1: 0.01 gives a factor of about 2, 1 gives 0.8. The lower bound on
        // err keeps pow away from zero when the error vanishes.
        h *= std::min(5.0, 0.8 * std::pow(std::max(err, 1e-10), -0.2));
    }
    size_t m = outT.size();
    // The two forms are laid out differently: the struct has one column of y per time, while the
    // separate results have one row per time, next to a column of times.
    if (nargout <= 1) {
        Value sol = Value::structArray(Dims(1, 1), {"solver", "x", "y"});
        Value x = Value::row(outT), ys = Value::zeros(Dims(n, m));
        for (size_t j = 0; j < m; ++j)
            for (size_t i = 0; i < n; ++i) ys.re()[i + j * n] = outY[j][i];
        sol.field(0, 0) = Value::string("ode45");
        sol.field(0, 1) = x;
        sol.field(0, 2) = ys;
        return {sol};
    }
    Value times = Value::zeros(Dims(m, 1)), values = Value::zeros(Dims(m, n));
    for (size_t j = 0; j < m; ++j) {
        times.re()[j] = outT[j];
        for (size_t i = 0; i < n; ++i) values.re()[j + i * m] = outY[j][i];
    }
    return {times, values};
}

}  // namespace

// Makes both functions callable by name in the language; everything they use above stays private
// to this unit.
void registerIntegrationBuiltins()
{
    registerBuiltin("integral", integral);
    registerBuiltin("ode45", ode45);
}

}  // namespace lang
