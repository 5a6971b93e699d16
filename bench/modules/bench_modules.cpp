// Times one example module through the host's call path on data read from
// raw little-endian double files, and prints "key value" lines for run.py.
//
//   bench_modules spanmat A.bin B.bin d p q          (with the loop calling pow)
//   bench_modules spanmat-shape A.bin B.bin d p q    (without it)
//   bench_modules gapmid  X.bin n
//   bench_modules ordvec  X.bin n
#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"

namespace {

constexpr int kRepeats = 5;
// Turns of module and plain loop: each turn is cheap beside the loop calling pow.
constexpr int kTurns = 11;

std::string besideProgram(const std::string &file)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

const char *moduleSuffix() { return sizeof(void *) == 8 ? ".tekw64" : ".tekw32"; }

// Best of kRepeats; the last call's results stay with the caller.
double timeCall(tek::Module &module, const char *name, int nlhs,
                const std::vector<const tvArray_tag *> &args, tek::CallResult &last)
{
    QuietSink sink;
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        for (tvArray a : last.results)
            tvDestroyArray(a);
        double t0 = now();
        last = tek::call(module, name, nlhs, args, sink);
        best = std::min(best, now() - t0);
        if (last.failed) {
            std::fprintf(stderr, "%s failed: %s\n", name, last.error.c_str());
            std::exit(3);
        }
    }
    return best;
}

void release(tek::CallResult &r)
{
    for (tvArray a : r.results)
        tvDestroyArray(a);
    r.results.clear();
}

tek::Module load(const char *name)
{
    return tek::Module(besideProgram(std::string(name) + moduleSuffix()));
}

// The distance loop exactly as first described: pow of A minus B, summed
// in k order, then sqrt.  Written plainly the compiler turns pow(t, 2.0)
// into t*t; through a volatile pointer the runtime's pow is really called.
void plainDistances(const double *A, const double *B, double *D, int d, int p, int q)
{
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < q; ++j) {
            double sum = 0.0;
            for (int k = 0; k < d; ++k)
                sum = sum + std::pow(A[k + i * d] - B[k + j * d], 2.0);
            D[i + j * p] = std::sqrt(sum);
        }
}

void plainDistancesCallingPow(const double *A, const double *B, double *D, int d, int p, int q)
{
    double (*volatile powFunction)(double, double) = std::pow;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < q; ++j) {
            double sum = 0.0;
            for (int k = 0; k < d; ++k)
                sum = sum + powFunction(A[k + i * d] - B[k + j * d], 2.0);
            D[i + j * p] = std::sqrt(sum);
        }
}

// Only creates and touches the result: the share of the host's array
// creation in both timings.
void touchResult(const double *, const double *, double *D, int, int p, int q)
{
    for (size_t i = 0; i < size_t(p) * q; i += 512)
        D[i] = 0.0;
}

typedef void (*DistanceLoop)(const double *, const double *, double *, int, int, int);

// How far a loop's result is from the module's: differing elements and
// the largest distance in units of the last place.
struct Difference {
    size_t elements = 0;
    uint64_t maxUlps = 0;
};

uint64_t ulpsApart(double x, double y)
{
    int64_t a, b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    if ((a < 0) != (b < 0))
        return UINT64_MAX;
    return a > b ? uint64_t(a - b) : uint64_t(b - a);
}

Difference compare(const double *actual, const double *expected, size_t n)
{
    Difference diff;
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(double)) != 0) {
            ++diff.elements;
            diff.maxUlps = std::max(diff.maxUlps, ulpsApart(actual[i], expected[i]));
        }
    return diff;
}

// One run of a loop that, like a module, creates its result array,
// compared with the expected values.
Difference runLoop(DistanceLoop loop, tvArray A, tvArray B, int d, int p, int q,
                   const double *expected, double &best)
{
    double t0 = now();
    tvArray D = tvCreateDoubleMatrix_730(p, q, tvREAL);
    loop(tvGetPr(A), tvGetPr(B), tvGetPr(D), d, p, q);
    best = std::min(best, now() - t0);
    Difference diff = compare(tvGetPr(D), expected, size_t(p) * q);
    tvDestroyArray(D);
    return diff;
}

// Squares where the runtime's pow(x, 2.0) is not x*x, among values of
// every kind: the module squares by multiplying.
int powEdgeDifferences()
{
    static const double edges[] = {0.0, -0.0, 1.0, -1.0, 3.0, 0.1, 1.0000000000000002, 0.9999999999999999,
                                   5e-324, 2.2250738585072014e-308, 1.4916681462400413e-154, 1e-160,
                                   1.3407807929942596e154, 1.35e154, 1e200, -1e200, DBL_MAX,
                                   INFINITY, -INFINITY, NAN, -NAN};
    double (*volatile powFunction)(double, double) = std::pow;
    int differing = 0;
    for (double x : edges) {
        double square = x * x, power = powFunction(x, 2.0);
        differing += std::memcmp(&square, &power, sizeof square) != 0;
    }
    return differing;
}

// The module, its builds pinned to one kernel each, the plain loop and the
// bare result creation take turns kTurns times, so that a busy moment of
// the machine falls on all of them alike; the best of each counts.  A
// pinned build the processor lacks refuses, and is left out.  The loop
// that really calls pow is much slower and runs once, for its bits and a
// rough time, on the shape of the main benchmark only.
const char *const kSpanmatBuilds[] = {"spanmat", "spanmat_sse2", "spanmat_avx2", "spanmat_avx512"};

int benchSpanmat(char **argv, bool withPow)
{
    int d = std::atoi(argv[4]), p = std::atoi(argv[5]), q = std::atoi(argv[6]);
    tvArray A = readMatrix(argv[2], d, p);
    tvArray B = readMatrix(argv[3], d, q);
    std::deque<tek::Module> modules; // a module stays where it was loaded
    for (const char *name : kSpanmatBuilds)
        modules.emplace_back(besideProgram(std::string(name) + moduleSuffix()));
    std::vector<double> moduleTime(modules.size(), 1e300);
    std::vector<bool> runs(modules.size(), true);
    tek::CallResult result;
    QuietSink sink;
    double plainTime = 1e300, createTime = 1e300, powTime = 1e300;
    size_t differing = 0;
    tvArray plain = nullptr;
    for (int r = 0; r < kTurns; ++r) {
        // Like a module, the plain loop creates its result.
        if (plain)
            tvDestroyArray(plain);
        double t0 = now();
        plain = tvCreateDoubleMatrix_730(p, q, tvREAL);
        plainDistances(tvGetPr(A), tvGetPr(B), tvGetPr(plain), d, p, q);
        plainTime = std::min(plainTime, now() - t0);
        for (size_t m = 0; m < modules.size(); ++m) {
            if (!runs[m])
                continue;
            release(result);
            t0 = now();
            result = tek::call(modules[m], kSpanmatBuilds[m], 1, {A, B}, sink);
            double t = now() - t0;
            if (result.failed) {
                if (m == 0) {
                    std::fprintf(stderr, "spanmat failed: %s\n", result.error.c_str());
                    return 3;
                }
                runs[m] = false;
                continue;
            }
            moduleTime[m] = std::min(moduleTime[m], t);
            differing += compare(tvGetPr(result.results[0]), tvGetPr(plain), size_t(p) * q).elements;
        }
        release(result);
        runLoop(touchResult, A, B, d, p, q, tvGetPr(plain), createTime);
    }
    for (size_t m = 0; m < modules.size(); ++m)
        if (runs[m])
            std::printf("%s_module %.6f\n", kSpanmatBuilds[m], moduleTime[m]);
    std::printf("spanmat_plain %.6f\nspanmat_create %.6f\nspanmat_identical %d\n", plainTime, createTime,
                differing == 0 ? 1 : 0);
    if (withPow) {
        Difference pow = runLoop(plainDistancesCallingPow, A, B, d, p, q, tvGetPr(plain), powTime);
        std::printf("spanmat_plain_pow %.6f\nspanmat_differ_pow %llu\nspanmat_ulps_pow %llu\n"
                    "spanmat_pow_edges_differ %d\n",
                    powTime, (unsigned long long)pow.elements, (unsigned long long)pow.maxUlps,
                    powEdgeDifferences());
    }
    release(result);
    tvDestroyArray(plain);
    tvDestroyArray(A);
    tvDestroyArray(B);
    // The runtime's pow need not be correctly rounded; only a difference
    // from the compiled plain loop is a fault of the module.
    return differing == 0 ? 0 : 1;
}

int benchOneVector(char **argv, const char *name, int nlhs)
{
    size_t n = std::strtoul(argv[3], nullptr, 10);
    tvArray x = readMatrix(argv[2], 1, n);
    tek::Module module = load(name);
    tek::CallResult result;
    double t = timeCall(module, name, nlhs, {x}, result);
    std::printf("%s_module %.6f\n%s_value %.17g\n", name, t, name, tvGetPr(result.results[0])[0]);
    release(result);
    tvDestroyArray(x);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "spanmat") == 0)
        return benchSpanmat(argv, true);
    if (argc == 7 && std::strcmp(argv[1], "spanmat-shape") == 0)
        return benchSpanmat(argv, false);
    if (argc == 4 && std::strcmp(argv[1], "gapmid") == 0)
        return benchOneVector(argv, "gapmid", 1);
    if (argc == 4 && std::strcmp(argv[1], "ordvec") == 0)
        return benchOneVector(argv, "ordvec", 2);
    std::fprintf(stderr, "usage: bench_modules spanmat|spanmat-shape A B d p q | gapmid X n | ordvec X n\n");
    return 2;
}
