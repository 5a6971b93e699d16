// What a module call's scope adds to the array work of the call itself: a
// 1x1 double made and released bare, and the same inside a call scope
// that hands it back as the call's result, at the top level and nested in
// an enclosing scope.  The loops take turns and the best of each counts;
// prints "name seconds" per 1e6 steps, then the scope's nanoseconds per
// call and the ratio to the bare work.  An argument sets the number of
// rounds (a long run to profile).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "runtime/tv/tvhost.h"

namespace {

constexpr int kSteps = 1000000;
constexpr int kDefaultRounds = 15;

double bareSteps()
{
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kSteps; ++k) {
        tvArray y = tvCreateDoubleMatrix(1, 1, tvREAL);
        tvDestroyArray(y);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The scope's work as the host's call path does it: one argument, one
// result made inside the call.
double scopedSteps(const tvArray_tag *argument)
{
    const tvArray_tag *args[] = {argument};
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kSteps; ++k) {
        int scope = tvScopeBegin();
        tvArray y = tvCreateDoubleMatrix(1, 1, tvREAL);
        tvScopeEndCall(scope, &y, 1, args, 1);
        tvDestroyArray(y);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double nestedSteps(const tvArray_tag *argument)
{
    int outer = tvScopeBegin();
    double seconds = scopedSteps(argument);
    tvScopeEnd(outer, nullptr, 0);
    return seconds;
}

void report(const char *name, double seconds, double bare)
{
    std::printf("%s %.6f\n", name, seconds);
    std::printf("%s_scope_ns %.2f\n%s_ratio %.3f\n", name, (seconds - bare) / kSteps * 1e9, name, seconds / bare);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    tvArray argument = tvCreateDoubleScalar(1);
    double bare = 1e30, scoped = 1e30, nested = 1e30;
    for (int round = 0; round < rounds; ++round) {
        bare = std::min(bare, bareSteps());
        scoped = std::min(scoped, scopedSteps(argument));
        nested = std::min(nested, nestedSteps(argument));
    }
    tvDestroyArray(argument);
    std::printf("bare %.6f\n", bare);
    report("scoped", scoped, bare);
    report("nested", nested, bare);
    return 0;
}
