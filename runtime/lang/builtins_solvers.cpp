// Solving with the user's function: a zero of a function of one variable
// (fzero), the minimum of a function of several (fminsearch), and the
// option structs that optimset and odeset make for the solvers.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "builtin_families.h"
#include "builtins.h"
#include "solver_calls.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

// The spacing of doubles at 1, 2^-52. It bounds how closely a zero can be located relative to its
// size, and is also the default TolX of fzero.
constexpr double kEps = 2.220446049250313e-16;

// The ends of an interval with f already evaluated there, so that `brent` need not call the user's
// function for them again.
struct Bracket {
    double a, fa, b, fb;
};

// Widens an interval round x0 by steps growing by sqrt(2) until f changes
// sign across it.
Bracket searchAround(Context &ctx, const Value &f, double x0, double fx0)
{
    // The first step is 2% of |x0|, or 0.02 at zero, where a relative step would not move. It
    // grows before use, so x0 = 1 first tries about 0.9717 and 1.0283.
    double dx = x0 != 0 ? std::fabs(x0) / 50 : 1.0 / 50;
    while (std::isfinite(dx) && dx < 1e300) {
        dx *= std::sqrt(2.0);
        double a = x0 - dx, b = x0 + dx;
        double fa = callForScalar(ctx, f, Value::scalar(a), "fzero");
        double fb = callForScalar(ctx, f, Value::scalar(b), "fzero");
        // Stops at the first value that is not finite, since the sign of Inf or NaN says nothing
        // reliable about a zero nearby.
        if (!std::isfinite(fa) || !std::isfinite(fb))
            raise("fzero: the search for an interval round " + numberText(x0) + " met Inf or NaN at x = " +
                  numberText(std::isfinite(fa) ? b : a) + " before the function changed sign.");
        // The interval returned runs from x0 to the side that changed sign, not across both sides,
        // which halves it and reuses `fx0`. The left side is tested first.
        if (std::signbit(fa) != std::signbit(fx0)) return {a, fa, x0, fx0};
        if (std::signbit(fb) != std::signbit(fx0)) return {x0, fx0, b, fb};
    }
    raise("fzero: no interval round " + numberText(x0) + " was found over which the function changes sign.");
}

// Brent's method: bisection, secants and inverse quadratic steps, always
// keeping the zero between b and c.
double brent(Context &ctx, const Value &f, Bracket br, double tolX, double &fx)
{
    double a = br.a, fa = br.fa, b = br.b, fb = br.fb;
    // d is the latest step and e the one before it; e tells whether the interpolation is still
    // shrinking its steps.
    double c = a, fc = fa, d = b - a, e = d;
    for (int iteration = 0; iteration < 1000; ++iteration) {
        // When the new b has the same sign as c, the zero lies between b and the previous estimate
        // a, so a becomes the far end and the step history restarts.
        if (std::signbit(fb) == std::signbit(fc)) c = a, fc = fa, d = e = b - a;
        // Keeps the smaller |f| at b, so the estimate returned is the better end. After this swap
        // a equals c, which leads to the secant formula below.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b, b = c, c = a;
            fa = fb, fb = fc, fc = fa;
        }
        // Combines rounding error at the size of b with half of TolX: for b near 1 and the default
        // TolX this is about 5.6e-16. m is the signed half distance to c, which is also the
        // bisection step.
        double tol = 2 * kEps * std::fabs(b) + tolX / 2, m = (c - b) / 2;
        if (std::fabs(m) <= tol || fb == 0) break;
        // Interpolation is tried only when the earlier step was not already tiny and the last one
        // reduced |f|; otherwise the interval is bisected.
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            double s = fb / fa, p, q;
            // With two distinct points the step p / q is a secant step, with three an inverse
            // quadratic one. For x^2 - 2 on [1 2], b is 1 and m is 0.5, so s = -0.5, p = -0.5 and
            // q = 1.5; the step is 1/3 and b moves to 4/3.
            if (a == c) {
                p = 2 * m * s, q = 1 - s;
            } else {
                double qa = fa / fc, r = fb / fc;
                p = s * (2 * m * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            // Makes p non-negative and leaves the sign to q, so that the acceptance test below can
            // compare without dividing.
            if (p > 0) q = -q;
            else p = -p;
            // Accepts the step if it stays within about three quarters of the way to c and is
            // shorter than half the step before last. Otherwise a bisection resets both steps,
            // which keeps progress guaranteed where interpolation stalls.
            if (2 * p < std::min(3 * m * q - std::fabs(tol * q), std::fabs(e * q))) e = d, d = p / q;
            else d = m, e = m;
        } else {
            d = m, e = m;
        }
        a = b, fa = fb;
        // Moves by at least `tol`, towards c. A smaller step could leave b unchanged by rounding,
        // and stepping past the zero lets c close in from the other side.
        b += std::fabs(d) > tol ? d : (m > 0 ? tol : -tol);
        fb = callForScalar(ctx, f, Value::scalar(b), "fzero");
    }
    fx = fb;
    return b;
}

// fzero(f, x0) and fzero(f, [a b]); [x, fval, exitflag] = fzero(...).
Results fzero(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 2, 3, "fzero");
    Value f = handleArgument(args, 0, "fzero");
    std::vector<double> x0 = argDoubles(args, 1, "fzero");
    double tolX = optionNumber(args, 2, "TolX", kEps, "fzero");
    for (double x : x0)
        if (!std::isfinite(x)) raise("fzero: the start point must be finite.");
    Bracket br{};
    if (x0.size() == 2) {
        // The braces evaluate from left to right, so the user's function is called at the first
        // end before the second.
        br = {x0[0], callForScalar(ctx, f, Value::scalar(x0[0]), "fzero"), x0[1],
              callForScalar(ctx, f, Value::scalar(x0[1]), "fzero")};
        // An end that is exactly zero is already an answer and is exempt; otherwise `brent`
        // depends on the signs being different.
        if (br.fa != 0 && br.fb != 0 && std::signbit(br.fa) == std::signbit(br.fb))
            raise("fzero: the function values at the interval endpoints must differ in sign.");
    } else if (x0.size() == 1) {
        double fx0 = callForScalar(ctx, f, Value::scalar(x0[0]), "fzero");
        if (!std::isfinite(fx0)) raise("fzero: the function is not finite at the start point.");
        // A start that is already a zero gives an interval of no length, which the test on `br.fa`
        // below returns at once without a search.
        br = fx0 == 0 ? Bracket{x0[0], 0, x0[0], 0} : searchAround(ctx, f, x0[0], fx0);
    } else {
        raise("fzero: the start must be a point or an interval [a b].");
    }
    double fx = 0, x;
    // A zero at an end is returned directly, and `fx` keeps its initial 0 in these two cases.
    if (br.fa == 0) x = br.a;
    else if (br.fb == 0) x = br.b;
    else x = brent(ctx, f, br, tolX, fx);
    return askedResults({Value::scalar(x), Value::scalar(fx), Value::scalar(1)}, nargout);
}

// A point of the simplex and f there.
struct Vertex {
    // The coordinates in storage order, without the shape of the start point.
    std::vector<double> x;
    double fx;
};

class NelderMead {
public:
    NelderMead(Context &ctx, const Value &f, const Value &shape) : ctx_(ctx), f_(f), shape_(shape) {}

    // Evaluates f at a flat list of coordinates, first giving them the shape of x0, because the
    // user's function may rely on it. Every evaluation of the search passes through here, so the
    // count includes the starting simplex.
    Vertex at(std::vector<double> x)
    {
        Value point = Value::zeros(shape_.dims());
        std::copy(x.begin(), x.end(), point.re());
        ++evaluations;
        double fx = callForScalar(ctx_, f_, point, "fminsearch");
        return {std::move(x), fx};
    }

    int evaluations = 0;

private:
    Context &ctx_;
    // The function and the shape are held by reference, so they must outlive the search; in
    // `fminsearch` they are locals declared before it.
    const Value &f_;
    const Value &shape_;
};

// The point on the line through both at parameter t: 0 is the centre, 1 the worst vertex, and
// negative values lie beyond the centre. With centre 2 and worst 5, t = -1 gives -1, t = -2 gives
// -4 and t = 0.5 gives 3.5.
std::vector<double> along(const std::vector<double> &centre, const std::vector<double> &worst, double t)
{
    std::vector<double> r(centre.size());
    for (size_t k = 0; k < r.size(); ++k) r[k] = centre[k] + t * (worst[k] - centre[k]);
    return r;
}

// Measures the largest coordinate and value differences from `s[0]`, so the simplex must be sorted
// with the best vertex first. Both tolerances have to be met: a flat function or a small simplex
// alone is not enough.
bool converged(const std::vector<Vertex> &s, double tolX, double tolFun)
{
    double dx = 0, df = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        df = std::max(df, std::fabs(s[i].fx - s[0].fx));
        for (size_t k = 0; k < s[0].x.size(); ++k) dx = std::max(dx, std::fabs(s[i].x[k] - s[0].x[k]));
    }
    return dx <= tolX && df <= tolFun;
}

// fminsearch(f, x0, options): the simplex search of Nelder and Mead
// (reflection 1, expansion 2, contraction and shrinking 1/2), starting
// from x0 and points 5% away along each coordinate.
Results fminsearch(Context &ctx, Args &args, int nargout)
{
    checkArgCount(args, 2, 3, "fminsearch");
    Value f = handleArgument(args, 0, "fminsearch");
    Value shape = argReal(args, 1, "fminsearch");
    std::vector<double> x0 = argDoubles(args, 1, "fminsearch");
    size_t n = x0.size();
    if (n == 0) raise("fminsearch: the start point must not be empty.");
    // The n + 1 vertices hold n coordinates apiece. The product is formed in doubles, so that it
    // cannot wrap round before the check.
    requireArrayRoom(static_cast<double>(n + 1) * static_cast<double>(n), sizeof(double), "fminsearch");
    double tolX = optionNumber(args, 2, "TolX", 1e-4, "fminsearch");
    double tolFun = optionNumber(args, 2, "TolFun", 1e-4, "fminsearch");
    double maxIter = optionNumber(args, 2, "MaxIter", 200.0 * static_cast<double>(n), "fminsearch");
    double maxEvals = optionNumber(args, 2, "MaxFunEvals", 200.0 * static_cast<double>(n), "fminsearch");
    NelderMead search(ctx, f, shape);
    std::vector<Vertex> s{search.at(x0)};
    for (size_t k = 0; k < n; ++k) {
        std::vector<double> x = x0;
        // Five percent of zero would repeat x0 and leave the simplex flat in that direction, hence
        // the small fixed offset. From [2 0] the other vertices are [2.1 0] and [2 0.00025].
        x[k] = x[k] != 0 ? 1.05 * x[k] : 0.00025;
        s.push_back(search.at(x));
    }
    // NaN ranks below every number, so that the order stays strict.
    auto byValue = [](const Vertex &a, const Vertex &b) {
        return a.fx < b.fx || (!std::isnan(a.fx) && std::isnan(b.fx));
    };
    // From here on `s[0]` is the best vertex, `s[n - 1]` the second worst and `s[n]` the worst.
    // The loop relies on this and restores it at the end of each round.
    std::stable_sort(s.begin(), s.end(), byValue);
    double iterations = 0;
    // The limits are tested between rounds, so a round that shrinks the simplex can take the
    // evaluations past MaxFunEvals.
    while (iterations < maxIter && search.evaluations < maxEvals && !converged(s, tolX, tolFun)) {
        ++iterations;
        std::vector<double> centre(n, 0.0);
        // The mean of the vertices except the worst, which is the one to be replaced. Dividing as
        // it goes keeps the running sum at the scale of the coordinates.
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < n; ++k) centre[k] += s[i].x[k] / static_cast<double>(n);
        // A reference into the simplex: assigning to `s[n]` changes it, so the branches below
        // finish reading it before they assign.
        const Vertex &worst = s[n];
        Vertex reflected = search.at(along(centre, worst.x, -1));
        // A new best suggests a good direction, so a point twice as far is tried and the better of
        // the two is kept.
        if (reflected.fx < s[0].fx) {
            Vertex expanded = search.at(along(centre, worst.x, -2));
            s[n] = expanded.fx < reflected.fx ? expanded : reflected;
        } else if (reflected.fx < s[n - 1].fx) {
            s[n] = reflected;
        } else {
            // If the reflection at least beat the worst vertex, the contraction stays on its side
            // of the centre, otherwise on the worst vertex's side. A NaN at the reflected point
            // fails these comparisons and so contracts inside.
            bool outside = reflected.fx < worst.fx;
            Vertex contracted = search.at(along(centre, worst.x, outside ? -0.5 : 0.5));
            if (outside ? contracted.fx <= reflected.fx : contracted.fx < worst.fx) {
                s[n] = contracted;
            } else {
                // No trial point helped, so the vertices other than the best move halfway towards
                // it, at the cost of n evaluations.
                for (size_t i = 1; i <= n; ++i) s[i] = search.at(along(s[0].x, s[i].x, 0.5));
            }
        }
        std::stable_sort(s.begin(), s.end(), byValue);
    }
    // The loop may have ended at a limit, so convergence is tested again; the answer becomes the
    // exit flag, 1 or 0.
    bool done = converged(s, tolX, tolFun);
    // A caller who asks for the exit flag learns of the early stop from it, so the warning is left
    // out then.
    if (!done && nargout < 3)
        ctx.warn("fminsearch: stopped after " + std::to_string(search.evaluations) +
                 " function evaluations before the tolerances were met; the options MaxIter and MaxFunEvals allow more.");
    Value x = Value::zeros(shape.dims());
    std::copy(s[0].x.begin(), s[0].x.end(), x.re());
    return askedResults({x, Value::scalar(s[0].fx), Value::scalar(done ? 1 : 0)}, nargout);
}

// optimset('Name', value, ...) and odeset(...): a struct of the options,
// optionally on top of an earlier one.
Results optionStruct(Args &args, const char *fname)
{
    Value r = Value::structArray(Dims(1, 1), {});
    size_t k = 0;
    if (!args.empty() && args[0].isStruct()) {
        if (args[0].numel() != 1) raise(std::string(fname) + ": the options to start from must be one struct.");
        r = args[0];
        // The pairs start after the earlier struct, so that optimset(old, 'TolX', 1e-6) has k = 1
        // and two arguments left.
        k = 1;
    }
    // An even count is what makes `args[k + 1]` below exist for every name. With no arguments left
    // the struct is returned as it stands.
    if ((args.size() - k) % 2) raise(std::string(fname) + ": options come as pairs of a name and a value.");
    for (; k < args.size(); k += 2) {
        std::string name = argText(args, k, fname);
        if (name.empty()) raise(std::string(fname) + ": an option name must not be empty.");
        // The pairs are applied from left to right on top of the earlier struct's fields.
        r.field(0, r.addField(name)) = args[k + 1];
    }
    return {r};
}

}  // namespace

void registerSolverBuiltins()
{
    registerBuiltin("fzero", fzero);
    registerBuiltin("fminsearch", fminsearch);
    // Both names build the same kind of struct and differ just in the name shown in error
    // messages.
    registerBuiltin("optimset", [](Context &, Args &a, int) { return optionStruct(a, "optimset"); });
    registerBuiltin("odeset", [](Context &, Args &a, int) { return optionStruct(a, "odeset"); });
}

}  // namespace lang
