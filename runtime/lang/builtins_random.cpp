// Random numbers from one generator per process: rand, randn, randi,
// randperm, and rng to seed it.  The generator starts from the same seed
// in every session, so a script gives the same numbers each run until it
// seeds otherwise.
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>

#include "builtin_families.h"
#include "builtins.h"
#include "convert.h"

namespace lang {

namespace {

using Args = std::vector<Value>;
using Results = std::vector<Value>;

constexpr uint64_t kDefaultSeed = 5489u;

// The seed is kept beside the engine because the engine can't report it. Change both through
// reseed, or rng will return a seed that doesn't match the numbers drawn.
struct Generator {
    std::mt19937_64 engine{kDefaultSeed};
    // Holds the last seed, not how far the sequence has run.
    double seed = static_cast<double>(kDefaultSeed);

    void reseed(double s)
    {
        seed = s;
        engine.seed(static_cast<uint64_t>(s));
    }
};

// Built on first use and shared by all the functions here, so a draw by one shifts the numbers the
// others get next.
Generator &generator()
{
    static Generator g;
    return g;
}

double seedArgument(const Args &args, size_t k, const char *fname)
{
    double s = argScalar(args, k, fname);
    // The limit is 2^64, the first value too large for the cast in reseed. The negated comparison
    // refuses NaN.
    if (!(s >= 0) || s != std::floor(s) || s >= 18446744073709551616.0)
        raise(std::string(fname) + ": the seed must be a non-negative integer.");
    return s;
}

Results randomArray(Args &args, const char *name, bool normal)
{
    // The forms such as rand('seed', s) are caught before the arguments are read as sizes. They
    // reseed the shared generator, so randn, randi and randperm are affected too.
    if (args.size() == 2 && args[0].isChar() && (args[0].text() == "seed" || args[0].text() == "state" || args[0].text() == "twister")) {
        generator().reseed(seedArgument(args, 1, name));
        return {};
    }
    ClassId cls = ClassId::Double;
    // Passing cls lets a class name among the arguments replace the default of double.
    Dims d = dimsFromArgs(args, name, &cls);
    if (!isFloatClass(cls)) raise(std::string(name) + ": the class must be 'double' or 'single'.");
    Value r = Value::zeros(d, cls);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    // The distribution lives for one call, so a spare value it may hold back can't carry over past
    // a later reseed.
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (uint64_t k = 0; k < r.numel(); ++k)
        storeElement(cls, r.data(), k, normal ? gauss(generator().engine) : uni(generator().engine));
    return {r};
}

// randi(imax, sizes...) and randi([imin imax], sizes...), with an optional
// class name last.
Results randi(Context &, Args &args, int)
{
    if (args.empty()) raise("randi: not enough arguments.");
    std::vector<double> range = argDoubles(args, 0, "randi");
    if (range.size() != 1 && range.size() != 2) raise("randi: the range must be imax or [imin imax].");
    // One value means a range from 1: randi(6) draws from 1 to 6, and randi([3 5]) from 3 to 5.
    double lo = range.size() == 2 ? range[0] : 1, hi = range.back();
    // NaN fails the floor tests and infinity the size limit. The limit lies below 2^53, so each
    // end, and each number drawn between them, is exact as a double.
    if (lo != std::floor(lo) || hi != std::floor(hi) || !(lo <= hi) || std::fabs(lo) > 9e15 || std::fabs(hi) > 9e15)
        raise("randi: the range must be integers with imin <= imax.");
    // The range is taken off so that only sizes and a class name are left to read.
    Args sizes(args.begin() + 1, args.end());
    ClassId cls = ClassId::Double;
    Dims d = dimsFromArgs(sizes, "randi", &cls);
    Value r = Value::zeros(d, cls);
    // Both ends are included in the draw.
    std::uniform_int_distribution<long long> pick(static_cast<long long>(lo), static_cast<long long>(hi));
    for (uint64_t k = 0; k < r.numel(); ++k) storeElement(cls, r.data(), k, static_cast<double>(pick(generator().engine)));
    return {r};
}

// randperm(n [, k]): k distinct integers of 1..n in random order.
Results randperm(Context &, Args &args, int)
{
    checkArgCount(args, 1, 2, "randperm");
    double n = argScalar(args, 0, "randperm");
    double k = args.size() == 2 ? argScalar(args, 1, "randperm") : n;
    if (!(n >= 0) || n != std::floor(n) || n > 1e9) raise("randperm: n must be a non-negative integer.");
    if (!(k >= 0) || k != std::floor(k) || k > n) raise("randperm: k must be an integer from 0 to n.");
    // Room is checked for all n numbers, not k, because the full list is built even when few are
    // wanted.
    requireArrayRoom(n, sizeof(double), "randperm");
    std::vector<double> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 1.0);
    // A shuffle stopped after k steps: step j swaps slot j with one at or after it, so earlier
    // slots stay settled and nothing repeats. From 1 2 3 4, picking slot 2 and then slot 3 gives 3
    // 2 1 4, then 3 4 1 2, and k = 2 returns 3 4. When n is 0 the loop doesn't run, so all.size()
    // - 1 can't wrap.
    for (size_t j = 0; j < static_cast<size_t>(k); ++j) {
        std::uniform_int_distribution<size_t> pick(j, all.size() - 1);
        std::swap(all[j], all[pick(generator().engine)]);
    }
    all.resize(static_cast<size_t>(k));
    return {Value::row(all)};
}

Value generatorState()
{
    Value s = Value::structArray(Dims(1, 1), {"Type", "Seed"});
    // The field numbers follow the order of names above: 0 is Type, 1 is Seed.
    s.field(0, 0) = Value::string("twister");
    s.field(0, 1) = Value::scalar(generator().seed);
    return s;
}

// rng(seed), rng(seed, 'twister'), rng('default'), rng('shuffle'), rng(s)
// with s from an earlier s = rng; the state before is the result.
Results rng(Context &, Args &args, int nargout)
{
    checkArgCount(args, 0, 2, "rng");
    // Taken before any reseeding, so the caller gets the state that was in force until this call.
    Value before = generatorState();
    if (args.size() == 2 && argText(args, 1, "rng") != "twister")
        raise("rng: the only generator is 'twister'.");
    if (!args.empty()) {
        const Value &a = args[0];
        if (a.isStruct()) {
            // The seed is looked up by name, so the order of fields doesn't matter, and Type is
            // not checked.
            int f = a.fieldIndex("Seed");
            if (f < 0 || a.numel() != 1) raise("rng: a state must be a struct with a Seed field, as rng returns.");
            // Wrapping the field as an argument list puts it through the same checks as a seed
            // given directly.
            Args seed{a.field(0, f)};
            generator().reseed(seedArgument(seed, 0, "rng"));
        } else if (a.isChar()) {
            std::string what = a.text();
            // For 'shuffle' the clock count is cut to 32 bits, which makes it non-negative and
            // exact as a double, so it needs no seedArgument check.
            if (what == "default") generator().reseed(static_cast<double>(kDefaultSeed));
            else if (what == "shuffle")
                generator().reseed(static_cast<double>(
                    static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())));
            else raise("rng: '" + what + "' is not a setting; use a seed, 'default' or 'shuffle'.");
        } else {
            generator().reseed(seedArgument(args, 0, "rng"));
        }
    }
    // A plain rng returns the state even when no result is asked for; a call that sets the seed
    // stays silent unless one is.
    if (nargout > 0 || args.empty()) return {before};
    return {};
}

}  // namespace

void registerRandomBuiltins()
{
    registerBuiltin("rand", [](Context &, Args &args, int) { return randomArray(args, "rand", false); });
    registerBuiltin("randn", [](Context &, Args &args, int) { return randomArray(args, "randn", true); });
    registerBuiltin("randi", randi);
    registerBuiltin("randperm", randperm);
    registerBuiltin("rng", rng);
}

}  // namespace lang
